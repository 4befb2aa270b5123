#!/bin/sh
# make test-dist: builds the release archives twice from scratch, in two build folders, and
# requires the same bytes; then unpacks them and runs each archive's example script, the
# Linux one here and the Windows one under Wine, and requires the same files from both
# (the Windows files with CR LF at every line end, compared after turning CR LF into LF).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
work=$top/build-dist-check
start=$(date +%s)
rm -rf "$work"
mkdir -p "$work"
# Both builds take the time of the commit checked out now.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$top" log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
for k in a b; do
  sh "$top/tools/dist.sh" "$work/$k" "$work/build-$k" >/dev/null
done
n=0
for f in "$work"/a/*; do
  g=$work/b/$(basename "$f")
  cmp "$f" "$g" || { echo "test-dist: $(basename "$f") differs between two builds" >&2; exit 1; }
  echo "test-dist: $(basename "$f"): the same $(wc -c <"$f") bytes from both builds, sha256 $(sha256sum <"$f" | cut -c1-16)..."
  n=$((n + 1))
done
[ "$n" = 2 ] || { echo "test-dist: expected 2 archives, found $n" >&2; exit 1; }
echo "test-dist: two builds in $(($(date +%s) - start)) s"

# The examples of both archives.
run=$work/run
mkdir -p "$run"
tar -C "$run" -xzf "$work"/a/*-linux-x86_64.tar.gz
(cd "$run" && unzip -q "$work"/a/*-windows-x86_64.zip)
lin=$(cd "$run" && ls -d ./*-linux-x86_64)
win=$(cd "$run" && ls -d ./*-windows-x86_64)
(cd "$run" && sh "$lin/run-example.sh" linux-out >/dev/null)
wine_home=$work
. "$top/tools/wine-env.sh"
(cd "$run" && "$wine" cmd.exe /c "$(basename "$win")\\run-example.bat" windows-out >/dev/null)
python3 - "$run/linux-out" "$run/windows-out" <<'EOF'
import json, os, sys
lin, win = sys.argv[1], sys.argv[2]
inputs = {"programs/locations.txt", "programs/training.txt", "programs/occurrences.txt"}
names = sorted(os.path.relpath(os.path.join(b, f), lin)
               for b, _, fs in os.walk(lin) for f in fs)
names = [n for n in names if n not in inputs]

def steady(text):
    """run.json without what differs from run to run and between the systems' paths."""
    j = json.loads(text)
    for k in ("started", "seconds", "stages", "peak_mb", "argv"):
        j.pop(k, None)
    for v in j["inputs"].values():
        if isinstance(v, dict):
            v.pop("name", None)
    return j

def prepared(text):
    """prepare.json without the name of the records file, which differs between the systems."""
    j = json.loads(text)
    for k in ("file", "table"):
        j["records"].pop(k, None)
    for v in j["counts"]["dropped"].values():
        for f in v.get("first", []):
            f["at"] = f["at"].rsplit(":", 1)[-1]
    return j

lines = 0
for n in names:
    w = os.path.join(win, n)
    assert os.path.isfile(w), f"{n} is missing from the Windows run"
    a = open(os.path.join(lin, n), "rb").read()
    b = open(w, "rb").read()
    bare = b.replace(b"\r\n", b"").count(b"\n")
    assert bare == 0 and (not b or b.endswith(b"\r\n")), f"{n}: a line of the Windows run ends in a bare LF"
    b = b.replace(b"\r\n", b"\n")
    if os.path.basename(n) == "run.json":
        assert steady(a) == steady(b), f"{n}: the Windows run differs from the Linux run"
    elif os.path.basename(n) == "prepare.json":
        assert prepared(a) == prepared(b), f"{n}: the Windows preparation differs from the Linux one"
    elif os.path.basename(n) == "report.html":  # it shows the times of the run
        assert b.startswith(b"<!DOCTYPE html>") and b.endswith(b"</html>\n"), f"{n} is not whole"
    else:
        assert a == b, f"{n}: the Windows run differs from the Linux run"
    lines += a.count(b"\n")
print(f"test-dist: the example scripts of both archives wrote the same {len(names)} files "
      f"({lines} lines; CR LF on Windows)")
EOF

# The guides: in each archive, with the commands of the example. The Linux guide's commands on
# the example data run in a copy of the archive; the Windows guide's are those that
# run-example.bat runs (the output folder aside).
for d in "$run/$lin" "$run/$win"; do
  [ -s "$d/GUIDE.txt" ] || { echo "test-dist: $(basename "$d") has no GUIDE.txt" >&2; exit 1; }
  [ ! -e "$d/README.md" ] || { echo "test-dist: $(basename "$d") holds the developers' README.md" >&2; exit 1; }
done
python3 - "$run/$lin" "$run/$win" "$work/guide-run" <<'EOF'
import os, re, shlex, shutil, subprocess, sys
lin, win, scratch = sys.argv[1:4]
shutil.copytree(lin, scratch, symlinks=True)
guide = open(os.path.join(lin, "GUIDE.txt"), encoding="utf-8").read()
ran, skipped, done = [], [], set()
for line in guide.splitlines():
    if not line.startswith("  ./tfactor "):
        continue
    args = shlex.split(line.strip())
    if line in done:
        continue
    inputs = [args[k + 1] for k, a in enumerate(args[:-1])
              if a in ("--occurrences", "--locations", "--training", "--records")]
    if not all(os.path.exists(os.path.join(scratch, os.path.expanduser(f))) for f in inputs):
        skipped.append(line.strip())  # the reader's own files
        continue
    r = subprocess.run(args, cwd=scratch, capture_output=True, text=True)
    assert r.returncode == 0, f"the guide's command failed ({r.returncode}): {line.strip()}\n{r.stderr}"
    out = args[args.index("--out") + 1]
    assert os.path.isdir(os.path.join(scratch, out)), f"{line.strip()} wrote no {out}"
    ran.append(line.strip())
    done.add(line)
assert len(ran) >= 3, f"the Linux guide has too few example commands: {ran}"
assert any(" prepare " in c for c in ran) and any(" run " in c for c in ran), ran

def commands(lines, prog):
    """The tfactor commands on the example data, without their output folder."""
    got = []
    for line in lines:
        line = line.strip()
        if not line.startswith(prog) or "examples\\" not in line:
            continue
        line = re.sub(r' --out ("[^"]*"|\S+)', "", line[len(prog):])
        got.append(line)
    return got

bat = open(os.path.join(win, "run-example.bat"), encoding="utf-8").read()
bat = bat.replace('"%ex%\\', '"examples\\').replace('.csv"', ".csv").replace('.tsv"', ".tsv")
bat = bat.replace('"examples\\', "examples\\")
wguide = open(os.path.join(win, "GUIDE.txt"), encoding="utf-8", newline="").read()
assert "\r\n" in wguide and "\n" not in wguide.replace("\r\n", ""), "the Windows guide's lines do not end in CR LF"
want = commands(bat.splitlines(), '"%here%tfactor.exe"')
have = commands(wguide.splitlines(), "tfactor.exe")
assert want and all(c in have for c in want), f"the Windows guide lacks commands of run-example.bat:\n{want}\n{have}"
print(f"test-dist: each archive holds its guide; the Linux guide's {len(ran)} example commands ran "
      f"({len(skipped)} on the reader's own files left), the Windows guide has the {len(want)} of run-example.bat")
EOF
echo "test-dist: passed in $(($(date +%s) - start)) s"
