#!/bin/sh
# test-windows-start.sh BUILD-WINDOWS: the checks of make test-windows that need cmd.exe or
# the files themselves, run by tools/test-windows.sh in its Wine set-up (WINEPREFIX and
# CHAIN_WINE exported, its Wine server running):
# - command lines as cmd passes them: --out "my results\" (cmd's completion of a folder);
# - run-example.bat in its folder (with a folder named), as from Explorer (its pause), from a
#   copy in another folder (it says where it must be, makes nothing) and after a failure
#   (it removes what it made);
# - the resources of the four programs read back with windres: icon, version information
#   of the project's version, and the manifest's long-path awareness (and tfactor's UTF-8
#   code page).
set -eu
bw=$(cd "$1" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
wine=${CHAIN_WINE:-/usr/lib/wine/wine64}
work=$bw/start-checks
rm -rf "$work"
mkdir -p "$work"
fail() { echo "test-windows-start: $*" >&2; exit 1; }
# cmd.exe in FOLDER with ARGS and standard input INPUT; its output in $work/out.txt, its
# status in $status.
cmd() {
  dir=$1 input=$2
  shift 2
  status=0
  (cd "$dir" && printf '%b' "$input" | "$wine" cmd.exe /c "$@" >"$work/out.txt" 2>&1) || status=$?
}

# The example's folder as the zip unpacks it.
app="$work/tfactor app"
mkdir -p "$app/examples" "$work/elsewhere"
cp "$bw"/bin/*.exe "$bw/bin/proj.db" "$top/packaging/run-example.bat" "$app/"
for f in locations.txt training.txt occurrences.txt locations.csv training.csv occurrences.csv \
  records.tsv; do
  cp "$top/examples/$f" "$app/examples/"
done

# A trailing backslash before the closing quote, as cmd's file name completion writes it.
printf '@"%%~dp0tfactor.exe" run --occurrences examples\\occurrences.csv --locations examples\\locations.csv --out "my results\\" --quiet\r\n' \
  >"$app/slash.bat"
cmd "$app" '' slash.bat
[ "$status" = 0 ] || { cat "$work/out.txt" >&2; fail "--out \"my results\\\" failed"; }
[ -f "$app/my results/trend.csv" ] || fail "--out \"my results\\\" did not write into 'my results'"
[ ! -s "$work/out.txt" ] || { cat "$work/out.txt" >&2; fail "--quiet after \"my results\\\" was not taken"; }
rm -rf "$app/my results" "$app/slash.bat"
echo "test-windows-start: --out \"my results\\\" through cmd is the folder 'my results'"

# run-example.bat in its folder, a folder named: no pause.
cmd "$app" '' run-example.bat "my output"
[ "$status" = 0 ] || { cat "$work/out.txt" >&2; fail "run-example.bat failed"; }
for f in tfactor/trend.csv tfactor/report.html prepared/occurrences.csv programs/trends.txt; do
  [ -f "$app/my output/$f" ] || fail "run-example.bat did not write $f"
done
grep -q "Press any key" "$work/out.txt" && fail "run-example.bat paused when run with a folder named"
rm -rf "$app/my output"
# As Explorer starts it (cmd /c with no argument): it waits for a key at the end.
cmd "$app" '\n' run-example.bat
[ "$status" = 0 ] || { cat "$work/out.txt" >&2; fail "run-example.bat from Explorer failed"; }
[ -f "$app/example-output/tfactor/trend.csv" ] || fail "run-example.bat from Explorer wrote no example-output"
tail -n 1 "$work/out.txt" | grep -q "Press any key" || fail "run-example.bat from Explorer did not pause"
rm -rf "$app/example-output"
# A copy without the programs beside it: says so, makes nothing.
cp "$top/packaging/run-example.bat" "$work/elsewhere/"
cmd "$work/elsewhere" '\n' run-example.bat
[ "$status" = 1 ] || fail "run-example.bat away from the programs ended with status $status"
grep -q "tfactor.exe is not beside this script" "$work/out.txt" || { cat "$work/out.txt" >&2; fail "run-example.bat away from the programs did not say so"; }
[ "$(ls "$work/elsewhere")" = run-example.bat ] || fail "run-example.bat away from the programs left files"
# A failing program: what it made is removed, so that it can run again.
mv "$app/examples/records.tsv" "$work/records.tsv"
cmd "$app" '' run-example.bat failing
[ "$status" = 1 ] || fail "run-example.bat with a failing program ended with status $status"
[ ! -e "$app/failing" ] || fail "run-example.bat left 'failing' after a failure"
mv "$work/records.tsv" "$app/examples/records.tsv"
echo "test-windows-start: run-example.bat ran in its folder, paused as from Explorer, refused a copy elsewhere and cleaned up after a failure"

# The resources, read back.
version=$(cat "$bw/version.txt")
v=$(echo "$version" | tr . ,)
for p in quendira toribald velmoran tfactor; do
  rc=$work/$p.rc
  x86_64-w64-mingw32-windres -i "$bw/bin/$p.exe" -O rc >"$rc" 2>/dev/null || fail "windres cannot read the resources of $p.exe"
  grep -q "RT_GROUP_ICON" "$rc" || fail "$p.exe has no icon"
  grep -q "FILEVERSION $(echo "$v" | sed 's/,/, /g'), 0" "$rc" || fail "$p.exe has no file version $version"
  grep -q "VALUE \"ProductVersion\", \"$version\"" "$rc" || fail "$p.exe has no product version $version"
  grep -q "VALUE \"OriginalFilename\", \"$p.exe\"" "$rc" || fail "$p.exe has another file name in its version"
  grep -q "VALUE \"LegalCopyright\", \".*MIT License" "$rc" || fail "$p.exe names no licence"
  grep -q "RT_MANIFEST" "$rc" || fail "$p.exe has no manifest"
  # UTF-8 as the code page of tfactor; the three programs keep the ANSI one (names as bytes).
  if [ "$p" = tfactor ]; then
    grep -q "<activeCodePage [^>]*>UTF-8</activeCodePage>" "$rc" || fail "$p.exe's manifest sets no UTF-8 code page"
  else
    ! grep -q "activeCodePage" "$rc" || fail "$p.exe's manifest sets a code page"
  fi
  grep -q "<longPathAware [^>]*>true</longPathAware>" "$rc" || fail "$p.exe's manifest is not long-path aware"
done
echo "test-windows-start: the four programs have their icon, version $version and manifest (long paths; UTF-8 for tfactor)"
rm -rf "$work"
