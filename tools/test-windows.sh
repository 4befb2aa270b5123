#!/bin/sh
# make test-windows: runs the Windows programs of build-windows/bin under Wine through the
# whole-chain golden test and the robustness tables of every program. The tests are the
# Linux GoogleTest programs, built in build-windows/tests with CHAIN_PROGRAMS pointing at
# stand-ins that run the .exe files through tools/winerun.py: every console, error stream
# and written file must end its lines in CR LF, and is compared after turning CR LF into LF.
# A fresh Wine prefix is made in build-windows/wineprefix for each run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bw=$top/build-windows
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The programs under test; their tests are the CTest names below.
programs="quendira toribald velmoran"
tests="chain_test chain_control quendira_robust toribald_robust velmoran_robust"

wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
for p in $programs; do
  [ -f "$bw/bin/$p.exe" ] || { echo "test-windows: $bw/bin/$p.exe is missing; run 'make windows'" >&2; exit 1; }
done
[ -x "$wine" ] || { echo "test-windows: $wine is missing; run: sh tools/need.sh wine64" >&2; exit 1; }

start=$(date +%s)
# A Latin-1 locale of its own (no system locale is touched): Wine then takes code page 1252
# as the ANSI code page and Latin-1 for the Linux side of file names, so that the bytes of a
# name typed (128 to 255 among them) are the bytes of the file's name on disk, as the tests
# state them. Under a UTF-8 locale Wine would store such a name in UTF-8.
if [ ! -d "$bw/locale/en_US.ISO-8859-1" ]; then
  mkdir -p "$bw/locale"
  localedef -i en_US -f ISO-8859-1 "$bw/locale/en_US.ISO-8859-1"
fi
export LOCPATH="$bw/locale" LANG=en_US.ISO-8859-1 LC_ALL=en_US.ISO-8859-1
export WINEPREFIX="$bw/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export CHAIN_WINE="$wine" CHAIN_WINERUN_LOG="$bw/winerun.log"
rm -rf "$WINEPREFIX" "$CHAIN_WINERUN_LOG"
# One server for the whole run, so that each program starts fast; ended on the way out.
mkdir -p "$WINEPREFIX"
trap '"$server" -k 2>/dev/null || true' EXIT
"$server" -p
"$wine" wineboot -i >/dev/null 2>&1
echo "test-windows: Wine prefix ready in $(($(date +%s) - start)) s"

# The stand-ins the tests run in place of the Linux programs.
mkdir -p "$bw/programs"
for p in $programs; do
  printf '#!/bin/sh\nexec python3 "%s" "%s" "$@"\n' "$top/tools/winerun.py" "$bw/bin/$p.exe" \
    >"$bw/programs/$p"
  chmod 755 "$bw/programs/$p"
done

# The check of line ends must catch a bare LF: a Windows program that prints one is refused.
printf 'one\ntwo\r\n' >"$bw/bare-lf.txt"
if (cd "$bw" && python3 "$top/tools/winerun.py" cmd.exe /c type bare-lf.txt) >/dev/null 2>&1; then
  echo "test-windows: the line-end check let a bare LF through" >&2
  exit 1
fi
echo "test-windows: the line-end check refuses a bare LF (control passed)"

cmake -S "$top" -B "$bw/tests" -DCMAKE_BUILD_TYPE=Release -DCHAIN_PROGRAMS="$bw/programs" >/dev/null
# shellcheck disable=SC2086
cmake --build "$bw/tests" -j "$jobs" --target $tests
regex="^($(echo $tests | tr ' ' '|'))\$"
(cd "$bw/tests" && ctest --output-on-failure -j "$jobs" -R "$regex")
awk '{n++; for (i = 2; i <= NF; i++) { split($i, kv, "="); s[kv[1]] += kv[2] } }
     END { printf "test-windows: %d program runs under Wine; %d texts, %d lines, all CR LF\n", n, s["texts"], s["lines"] }' \
  "$CHAIN_WINERUN_LOG"
echo "test-windows: passed in $(($(date +%s) - start)) s"
