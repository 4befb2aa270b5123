#!/usr/bin/env python3
"""The differential check: every program of the normal (fast) build against the literal
build on a stream of random cases, byte for byte.

    python3 exact/exact.py                  the corpus, then random cases for EXACT_SECONDS
    python3 exact/exact.py --case SEED:N    case N of seed SEED again, folders kept
    python3 exact/exact.py --replay DIR     a kept case folder again, folders kept

A case (made by exactgen, or kept in exact/corpus/) is a folder of input files, answer
files and a list of program runs. Each build runs the list in its own copy of the folder;
the console transcript, error stream and exit status of every run and every file left in
the folder must be the same. Cases go to one of two pairs of builds: the programs'
capacities (build/, build-literal/) and small capacities (build-small/,
build-small-literal/, set by the Makefile), where every limit is reached cheaply. A case that differs is shrunk
and kept in exact/corpus/, which is replayed first on every later run.

Environment: EXACT_SECONDS (default 120) bounds the random cases, EXACT_SEED fixes the
stream (default: from the clock; printed), EXACT_JOBS (default 2) cases run side by side,
EXACT_SHRINK_SECONDS (default 60) bounds the shrinking of a difference.
"""

import argparse
import concurrent.futures as cf
import os
import random
import shutil
import subprocess
import sys
import threading
import time

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PROGRAMS = ("quendira", "toribald", "velmoran")
RUN_TIMEOUT = 600  # seconds for one program run; a run that takes longer is a hang

# The capacities in the order exactgen takes them.
CAPS = ("QUENDIRA_MAX_SAMPLES", "TORIBALD_MAX_SAMPLES", "TORIBALD_MAX_SPECIES", "TORIBALD_MAX_RECORDS",
        "VELMORAN_MAX_SAMPLES", "VELMORAN_MAX_SPECIES", "VELMORAN_MAX_PERIODS",
        "VELMORAN_MAX_OBSERVATIONS", "VELMORAN_MAX_WEIGHTS", "VELMORAN_MAX_EXCLUSIONS")


def caps(build):
    """The capacities a build folder was configured with, from its CMake cache."""
    found = {}
    cache = os.path.join(build, "CMakeCache.txt")
    if not os.path.exists(cache):
        sys.exit("exact: %s is not configured; `make exact` builds it" % build)
    with open(cache) as f:
        for line in f:
            name, _, value = line.strip().partition("=")
            name = name.split(":")[0]
            if name.startswith("CHAIN_") and name[6:] in CAPS:
                found[name[6:]] = value
    return ",".join(found[c] for c in CAPS)


class Pair:
    """Two builds of the same capacities: the fast one and the literal one."""

    def __init__(self, name, fast, literal):
        self.name = name
        self.fast, self.literal = os.path.join(TOP, fast, "bin"), os.path.join(TOP, literal, "bin")
        self.caps = caps(os.path.join(TOP, fast))
        if caps(os.path.join(TOP, literal)) != self.caps:
            sys.exit("exact: %s and %s have other capacities" % (fast, literal))


def pairs():
    """The programs' capacities, and the small ones where every limit is reached cheaply."""
    return {"default": Pair("default", "build", "build-literal"),
            "small": Pair("small", "build-small", "build-small-literal")}


def casepair(seed, n):
    """The pair of builds that case n of a seed goes to: one case in four to the small."""
    return "small" if random.Random(seed * 1000003 + n).random() < 0.25 else "default"


def caseseed(seed, n):
    return (seed * 1000003 + n) % (1 << 63)


def generate(pair, seed, n, folder):
    os.makedirs(folder)
    subprocess.run([os.path.join(pairs()["default"].fast, "exactgen"), folder,
                    str(caseseed(seed, n)), pair.caps], check=True)


def steps(folder):
    with open(os.path.join(folder, "steps")) as f:
        return [line.split() for line in f if line.strip()]


def what(folder):
    try:
        with open(os.path.join(folder, "what"), errors="replace") as f:
            return "; ".join(f.read().split("\n")).strip("; ")
    except OSError:
        return "?"


def perform(bindir, case, work, cpus):
    """Runs the case's list in a copy of it; returns what every run gave."""
    shutil.copytree(case, work, symlinks=True)
    got = []
    for k, (prog, ans) in enumerate(steps(case)):
        with open(os.path.join(work, ans), "rb") as stdin:
            t0 = time.time()
            try:
                r = subprocess.run([os.path.join(bindir, prog)], stdin=stdin, cwd=work,
                                   capture_output=True, timeout=RUN_TIMEOUT,
                                   preexec_fn=(lambda: os.sched_setaffinity(0, cpus)) if cpus else None)
                status, out, err = r.returncode, r.stdout, r.stderr
            except subprocess.TimeoutExpired as e:
                status, out, err = "no end within %d s" % RUN_TIMEOUT, e.stdout or b"", e.stderr or b""
        got.append({"prog": prog, "status": status, "out": out, "err": err, "secs": time.time() - t0})
    return got


def tree(folder):
    """Every entry below the folder: relative path -> bytes (None for a folder)."""
    r = {}
    for root, dirs, files in os.walk(folder):
        for d in dirs:
            r[os.path.relpath(os.path.join(root, d), folder)] = None
        for f in files:
            p = os.path.join(root, f)
            with open(p, "rb") as fh:
                r[os.path.relpath(p, folder)] = fh.read()
    return r


def firstdiff(a, b):
    """Where two texts part: the line number and both lines."""
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i in range(max(len(la), len(lb))):
        x = la[i] if i < len(la) else None
        y = lb[i] if i < len(lb) else None
        if x != y:
            return i + 1, x, y
    return 0, None, None


def shown(line):
    if line is None:
        return "(no such line)"
    s = repr(line)[2:-1]
    return s if len(s) < 200 else s[:200] + "..."


def compare(fast, lit, fastdir, litdir):
    """The first difference between the two builds' runs, as lines of text; None if none."""
    for k, (a, b) in enumerate(zip(fast, lit)):
        for key, label in (("status", "exit status"), ("out", "console"), ("err", "error stream")):
            if a[key] != b[key]:
                head = "run %d (%s): the %s differs" % (k + 1, a["prog"], label)
                if key == "status":
                    return [head, "  fast:    %s" % a[key], "  literal: %s" % b[key]]
                n, x, y = firstdiff(a[key], b[key])
                return [head + " at line %d" % n, "  fast:    " + shown(x), "  literal: " + shown(y)]
    ta, tb = tree(fastdir), tree(litdir)
    for name in sorted(set(ta) | set(tb)):
        if name not in ta or name not in tb:
            return ["the file %s is left by the %s build only" % (name, "fast" if name in ta else "literal")]
        if ta[name] != tb[name]:
            n, x, y = firstdiff(ta[name], tb[name])
            return ["the file %s differs at line %d" % (name, n), "  fast:    " + shown(x),
                    "  literal: " + shown(y)]
    return None


class Checker:
    def __init__(self, args):
        self.pairs = pairs()
        self.work = os.path.join(TOP, "build-exact")
        self.keep = args.keep
        self.cpus = sorted(os.sched_getaffinity(0))
        self.lock = threading.Lock()
        self.runs = {p: 0 for p in PROGRAMS}
        self.cases = 0

    def affinity(self, rnd):
        """The processors of a fast run: one or a few, so that the thread counts vary."""
        k = min(len(self.cpus), rnd.choice((1, 1, 2, 2, 3, 4)))
        return set(rnd.sample(self.cpus, k))

    def check(self, pair, case, work, rnd):
        """Runs a case folder through both builds of the pair; the difference, or None."""
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        fastdir, litdir = os.path.join(work, "fast"), os.path.join(work, "literal")
        fast = perform(pair.fast, case, fastdir, self.affinity(rnd))
        lit = perform(pair.literal, case, litdir, None)
        with self.lock:
            self.cases += 1
            for r in fast:
                self.runs[r["prog"]] += 1
        return compare(fast, lit, fastdir, litdir)

    def shrink(self, pair, case, budget):
        """Removes runs, then lines of the input and answer files, while the case still
        differs: the runs from the last, then each file from the largest, first whole, then
        in halves, quarters and so on down to single lines."""
        end = time.time() + budget
        rnd = random.Random(1)
        work = os.path.join(self.work, "shrink")

        def cut(path, single):
            """Removes chunks of lines; with single, one line at a time from the last."""
            with open(path, "rb") as f:
                lines = f.read().split(b"\n")
            chunk = 1 if single else max(1, len(lines) // 2)
            while chunk >= 1 and time.time() < end:
                i = len(lines) - 1 if single else 0
                while 0 <= i < len(lines) and time.time() < end:
                    trial = lines[:i] + lines[i + chunk:]
                    with open(path, "wb") as f:
                        f.write(b"\n".join(trial))
                    if self.check(pair, case, work, rnd):
                        lines = trial
                    elif not single:
                        i += chunk
                    if single:
                        i -= 1
                with open(path, "wb") as f:
                    f.write(b"\n".join(lines))
                chunk = 0 if single else chunk // 2

        cut(os.path.join(case, "steps"), True)
        names = [f for f in os.listdir(case)
                 if os.path.isfile(os.path.join(case, f)) and f not in ("what", "pair", "steps")]
        names.sort(key=lambda f: -os.path.getsize(os.path.join(case, f)))
        for name in names:
            path = os.path.join(case, name)
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(b"")
            if not self.check(pair, case, work, rnd):
                with open(path, "wb") as f:
                    f.write(text)
                cut(path, False)
        shutil.rmtree(work, ignore_errors=True)

    def report(self, title, diff, pair, case, again):
        print("exact: DIFFERENCE in %s (%s; builds: %s)" % (title, what(case), pair.name))
        for line in diff:
            print("  " + line)
        print("  reproduce: " + again)
        sys.stdout.flush()

    def corpus(self):
        """Replays every kept case; the number replayed and the first difference."""
        root = os.path.join(TOP, "exact", "corpus")
        names = sorted(os.listdir(root)) if os.path.isdir(root) else []
        for name in names:
            case = os.path.join(root, name)
            with open(os.path.join(case, "pair")) as f:
                pair = self.pairs[f.read().strip()]
            work = os.path.join(self.work, "corpus")
            diff = self.check(pair, case, work, random.Random(name))
            if diff:
                self.report("exact/corpus/" + name, diff, pair, case,
                            "python3 exact/exact.py --replay exact/corpus/" + name)
                return len(names), True
            shutil.rmtree(work, ignore_errors=True)
        return len(names), False

    def one(self, seed, n):
        """Generates and checks case n of the seed; the difference, or None."""
        pair = self.pairs[casepair(seed, n)]
        base = os.path.join(self.work, "case-%d-%d" % (seed, n))
        shutil.rmtree(base, ignore_errors=True)
        case = os.path.join(base, "in")
        generate(pair, seed, n, case)
        with open(os.path.join(case, "pair"), "w") as f:
            f.write(pair.name + "\n")
        diff = self.check(pair, case, os.path.join(base, "run"), random.Random(caseseed(seed, n)))
        if not diff and not self.keep:
            shutil.rmtree(base, ignore_errors=True)
        return diff, pair, case

    def stream(self, seed, seconds, jobs):
        """Random cases until the time is up or a case differs: the first difference."""
        end = time.time() + seconds
        found = []
        nxt = [0]

        def worker():
            while time.time() < end and not found:
                with self.lock:
                    n = nxt[0]
                    nxt[0] += 1
                diff, pair, case = self.one(seed, n)
                if diff:
                    with self.lock:
                        found.append((n, diff, pair, case))
                    return

        with cf.ThreadPoolExecutor(jobs) as ex:
            for f in [ex.submit(worker) for _ in range(jobs)]:
                f.result()
        return min(found, key=lambda x: x[0]) if found else None

    def keepcase(self, seed, n, pair, case):
        """Shrinks a differing case and adds it to the corpus; its name."""
        budget = float(os.environ.get("EXACT_SHRINK_SECONDS", "60"))
        small = os.path.join(self.work, "shrunk")
        shutil.rmtree(small, ignore_errors=True)
        shutil.copytree(case, small, symlinks=True)
        self.shrink(pair, small, budget)
        if not self.check(pair, small, os.path.join(self.work, "shrink"), random.Random(1)):
            return None  # the difference depends on the processors: keep nothing
        with open(os.path.join(small, "what"), "a") as f:
            f.write("shrunk from case %d of seed %d\n" % (n, seed))
        size = sum(len(v or b"") for v in tree(small).values())
        if size > 300000:
            return None
        name = "%d-%d" % (seed, n)
        dest = os.path.join(TOP, "exact", "corpus", name)
        shutil.rmtree(dest, ignore_errors=True)
        shutil.copytree(small, dest, symlinks=True)
        return name


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--case", help="SEED:N: check case N of seed SEED again, keeping its folders")
    ap.add_argument("--replay", help="check a kept case folder again, keeping its folders")
    ap.add_argument("--keep", action="store_true", help="keep the folders of every case")
    args = ap.parse_args()
    ck = Checker(args)
    for p in ck.pairs.values():
        for d in (p.fast, p.literal):
            for prog in PROGRAMS:
                if not os.access(os.path.join(d, prog), os.X_OK):
                    sys.exit("exact: %s is missing; `make exact` builds it" % os.path.join(d, prog))

    if args.replay:
        case = os.path.abspath(args.replay)
        with open(os.path.join(case, "pair")) as f:
            pair = ck.pairs[f.read().strip()]
        work = os.path.join(ck.work, "replay")
        diff = ck.check(pair, case, work, random.Random(1))
        print("exact: %s (%s; builds: %s): %s; the runs are in %s" % (
            args.replay, what(case), pair.name, "differs" if diff else "no difference", work))
        for line in diff or []:
            print("  " + line)
        return 1 if diff else 0
    if args.case:
        seed, n = (int(x) for x in args.case.split(":"))
        ck.keep = True
        diff, pair, case = ck.one(seed, n)
        print("exact: case %d of seed %d (%s; builds: %s): %s; the case is in %s" % (
            n, seed, what(case), pair.name, "differs" if diff else "no difference", os.path.dirname(case)))
        for line in diff or []:
            print("  " + line)
        return 1 if diff else 0

    seconds = float(os.environ.get("EXACT_SECONDS", "120"))
    seed = int(os.environ.get("EXACT_SEED") or int(time.time() * 1000) % 1000000007)
    jobs = int(os.environ.get("EXACT_JOBS", "2"))
    t0 = time.time()
    kept, bad = ck.corpus()
    print("exact: corpus: %d kept cases replayed%s" % (kept, ", a difference" if bad else ", no difference"))
    if bad:
        return 1
    sys.stdout.flush()
    found = ck.stream(seed, seconds, jobs)
    print("exact: seed %d, %.0f s: %d cases; runs per program on each build: %s" % (
        seed, time.time() - t0, ck.cases - kept, ", ".join("%s %d" % (p, ck.runs[p]) for p in PROGRAMS)))
    if not found:
        print("exact: no differences")
        return 0
    n, diff, pair, case = found
    ck.report("case %d of seed %d" % (n, seed), diff, pair, case,
              "python3 exact/exact.py --case %d:%d" % (seed, n))
    print("  the case and both builds' runs are in %s" % os.path.dirname(case))
    name = ck.keepcase(seed, n, pair, case)
    if name:
        print("  shrunk and kept as exact/corpus/%s (replayed first from now on; commit it)" % name)
    return 1


if __name__ == "__main__":
    sys.exit(main())
