#!/bin/sh
# make test-windows: runs the Windows programs of build-windows/bin under Wine through the
# whole-chain golden test, the robustness tables of the three programs and the tests of
# tfactor (against the three programs, the program on the example data, its preparation of
# the example download against the in-process one, started from Explorer), then the checks of
# tools/test-windows-start.sh (command lines through cmd, run-example.bat, the resources of
# the programs). The tests are the Linux GoogleTest programs, built in build-windows/tests
# with CHAIN_PROGRAMS pointing at stand-ins that run the .exe files through tools/winerun.py: every console, error stream
# and written file must end its lines in CR LF, and is compared after turning CR LF into LF.
# A fresh Wine prefix is made in build-windows/wineprefix for each run.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bw=$top/build-windows
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
# The programs under test; their tests are the CTest names below.
programs="quendira toribald velmoran tfactor"
tests="chain_test chain_control quendira_robust toribald_robust velmoran_robust
       tfactor_run_test tfactor_exe_test tfactor_prepare_exe_test"

for p in $programs; do
  [ -f "$bw/bin/$p.exe" ] || { echo "test-windows: $bw/bin/$p.exe is missing; run 'make windows'" >&2; exit 1; }
done

start=$(date +%s)
wine_home=$bw
. "$top/tools/wine-env.sh"
export CHAIN_WINERUN_LOG="$bw/winerun.log"
rm -f "$CHAIN_WINERUN_LOG"
echo "test-windows: Wine prefix ready in $(($(date +%s) - start)) s"

# The stand-ins the tests run in place of the Linux programs. tfactor takes its names in
# UTF-8 (wide names on Windows): Wine runs it under a UTF-8 locale, so that those names are
# UTF-8 on disk too, as on Linux.
mkdir -p "$bw/programs"
for p in $programs; do
  locale=
  [ "$p" = tfactor ] && locale='LANG=C.UTF-8 LC_ALL=C.UTF-8; export LANG LC_ALL; unset LOCPATH\n'
  printf '#!/bin/sh\n'"$locale"'exec python3 "%s" "%s" "$@"\n' "$top/tools/winerun.py" \
    "$bw/bin/$p.exe" >"$bw/programs/$p"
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
sh "$top/tools/test-windows-start.sh" "$bw"

awk '{n++; for (i = 2; i <= NF; i++) { split($i, kv, "="); s[kv[1]] += kv[2] } }
     END { printf "test-windows: %d program runs under Wine; %d texts, %d lines, all CR LF\n", n, s["texts"], s["lines"] }' \
  "$CHAIN_WINERUN_LOG"
echo "test-windows: passed in $(($(date +%s) - start)) s"
