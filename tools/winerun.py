#!/usr/bin/env python3
"""Runs a Windows program under Wine in place of a Linux build, for the tests.

Usage: winerun.py PROGRAM.exe [ARG...]

Standard input passes through untouched. The program's standard output and error stream,
and every file that appears in the working folder (or below it) during the run, must end
each of their lines in CR LF, as Windows text does; they are then handed on with LF line
ends, so that the tests compare them with the Linux build's bytes. A bare LF anywhere, or a
last line without its line end, fails the run: status 99 and one line on the error stream.

Environment: WINEPREFIX (the prefix to run in), CHAIN_WINE (the wine loader, default
/usr/lib/wine/wine64), CHAIN_WINERUN_LOG (a file to which one line per run is appended:
the texts and lines checked).
"""
import os
import subprocess
import sys


def files_below(top):
    """The relative paths of the regular files under top."""
    found = set()
    for base, dirs, names in os.walk(top):
        for n in names:
            p = os.path.join(base, n)
            if os.path.isfile(p) and not os.path.islink(p):
                found.add(os.path.relpath(p, top))
    return found


def unix_text(data, what):
    """The text with CR LF line ends as LF; raises ValueError where a line ends otherwise."""
    bare = data.replace(b"\r\n", b"").count(b"\n")
    if bare:
        at = 0
        for k, line in enumerate(data.split(b"\n")[:-1]):
            if not line.endswith(b"\r"):
                at = k + 1
                break
        raise ValueError(f"{what}: line {at} ends in a bare LF ({bare} such lines)")
    if data and not data.endswith(b"\n"):
        raise ValueError(f"{what}: the last line has no line end")
    return data.replace(b"\r\n", b"\n")


def main():
    if len(sys.argv) < 2:
        sys.stderr.write("usage: winerun.py PROGRAM.exe [ARG...]\n")
        return 2
    wine = os.environ.get("CHAIN_WINE", "/usr/lib/wine/wine64")
    env = dict(os.environ)
    env.setdefault("WINEDEBUG", "-all")
    before = files_below(".")
    run = subprocess.Popen([wine] + sys.argv[1:], stdout=subprocess.PIPE,
                           stderr=subprocess.PIPE, env=env)
    os.close(0)  # only the program reads the answers
    out, err = run.communicate()
    texts = [("standard output", out), ("error stream", err)]
    made = sorted(files_below(".") - before)
    for name in made:
        with open(name, "rb") as f:
            texts.append((name, f.read()))
    try:
        plain = [unix_text(data, what) for what, data in texts]
    except ValueError as e:
        sys.stdout.buffer.write(out)
        sys.stdout.flush()
        sys.stderr.write(f"winerun: {e}\n")
        return 99
    for name, data in zip(made, plain[2:]):
        with open(name, "wb") as f:
            f.write(data)
    sys.stdout.buffer.write(plain[0])
    sys.stdout.flush()
    sys.stderr.buffer.write(plain[1])
    sys.stderr.flush()
    log = os.environ.get("CHAIN_WINERUN_LOG")
    if log:
        lines = sum(p.count(b"\n") for p in plain)
        with open(log, "a") as f:
            f.write(f"{os.path.basename(sys.argv[1])} texts={len(texts)} lines={lines}\n")
    return run.returncode if run.returncode >= 0 else 128 - run.returncode


if __name__ == "__main__":
    sys.exit(main())
