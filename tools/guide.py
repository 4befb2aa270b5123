#!/usr/bin/env python3
"""Writes the user's guide of one release archive from packaging/GUIDE.txt.in.

Usage: guide.py windows|linux VERSION ARCHIVE-NAME OUT

Lines beginning "[windows] " or "[linux] " are kept for that system only (without the mark).
In the others: {version}, {system}, {archive}, {rule} (the title's underline), {tfactor} (the
program as typed: tfactor.exe, ./tfactor), {example} (the example script), {engines} (the
three engines' files), {program} (its file), {/} (the path separator), and {tfactor:N}, {example:N}: the same
padded to N characters. The Windows guide gets CR LF line ends.
"""
import re
import sys

system, version, archive, out = sys.argv[1:5]
win = system == "windows"
words = {
    "version": version,
    "system": "Windows" if win else "Linux",
    "archive": archive,
    "program": "tfactor.exe" if win else "tfactor",
    "tfactor": "tfactor.exe" if win else "./tfactor",
    "example": "run-example.bat" if win else "run-example.sh",
    "engines": "quendira.exe, toribald.exe, velmoran.exe" if win else "quendira, toribald, velmoran",
    "/": "\\" if win else "/",
}
here = __file__.rsplit("/", 2)[0]
lines = []
for line in open(f"{here}/packaging/GUIDE.txt.in", encoding="utf-8").read().splitlines():
    m = re.match(r"\[(windows|linux)\] ?(.*)$", line)
    if m:
        if m.group(1) != system:
            continue
        line = m.group(2)
    line = re.sub(r"\{(\w+|/):(\d+)\}", lambda g: words[g.group(1)].ljust(int(g.group(2))), line)
    line = re.sub(r"\{(\w+|/)\}", lambda g: words[g.group(1)] if g.group(1) in words else g.group(0), line)
    lines.append(line)
title = lines[0]
lines = [title] + [l.replace("{rule}", "=" * len(title)) for l in lines[1:]]
text = re.sub(r"\n{4,}", "\n\n\n", "\n".join(lines) + "\n")  # at most two blank lines
with open(out, "w", encoding="utf-8", newline="\r\n" if win else "\n") as f:
    f.write(text)
