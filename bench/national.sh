#!/bin/sh
# The whole `tfactor run` on national-scale input (benchgen national): 20,000 squares
# (5,000 species, 10 periods, 2 million records) and, with BENCH_NATIONAL=1, 250,000 squares
# (25 million records), both with --nearest 200 --neighbours 100, pinned to two cores
# (taskset -c 0,1, or the cores of BENCH_CORES) and unpinned. Prints wall time and peak memory of each run and the time
# and peak memory of each stage (from run.json). The generated inputs and results are
# deleted afterwards. $1: the folder with the built programs (default build/bin).
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
fresh national
trap 'rm -rf "$out"' EXIT
sizes="20000:2000000"
[ "${BENCH_NATIONAL:-0}" = 1 ] && sizes="$sizes 250000:25000000"
for s in $sizes; do
  n=${s%%:*} recs=${s#*:}
  mkdir -p "$out/in"
  "$bin/benchgen" national "$out/in" "$n" 5000 10 "$recs" 2>/dev/null
  for pin in "taskset -c ${BENCH_CORES:-0,1}" ""; do
    rm -rf "$out/res"
    label=${pin:+2 cores}
    label=${label:-unpinned}
    (cd "$out" && /usr/bin/time -v $pin "$bin/tfactor" run --occurrences in/occurrences.csv \
      --locations in/locations.csv --nearest 200 --neighbours 100 --quiet --out res \
      >console.txt 2>time.txt) || { cat "$out/time.txt"; exit 1; }
    wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time.txt" |
      awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.1f", s }')
    # The peak of the whole run: the largest stage peak (tfactor restarts the count at each
    # stage, so the process total of time -v shows only the last stage's).
    peak=$(tr -d ' \n' <"$out/res/run.json" | grep -o '"peak_mb":[0-9.]*' | cut -d: -f2 |
      sort -n | tail -1)
    echo "tfactor | $n squares, 5000 species, 10 periods, $((recs / 1000000))M records, $label | wall $wall s | peak $peak MB"
    printf '  stages:'
    tr -d ' \n' <"$out/res/run.json" | grep -o '"stages":\[[^]]*\]' |
      grep -o '{[^}]*}' | sed 's/[{}"]//g' |
      awk -F'[:,]' '{ printf " %s %.1f s %d MB;", $2, $4, $6 }'
    echo
  done
  rm -rf "$out/in" "$out/res"
done
