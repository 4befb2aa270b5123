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
    elif os.path.basename(n) == "report.html":  # it shows the times of the run
        assert b.startswith(b"<!DOCTYPE html>") and b.endswith(b"</html>\n"), f"{n} is not whole"
    else:
        assert a == b, f"{n}: the Windows run differs from the Linux run"
    lines += a.count(b"\n")
print(f"test-dist: the example scripts of both archives wrote the same {len(names)} files "
      f"({lines} lines; CR LF on Windows)")
EOF
echo "test-dist: passed in $(($(date +%s) - start)) s"
