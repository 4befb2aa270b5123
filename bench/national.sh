#!/bin/sh
# The whole `tfactor run` on national-scale input (benchgen national): 5,000 squares (500,000
# records, without frequency files), 20,000 squares (5,000 species, 10 periods, 2 million
# records; frequency files written, as by default at that size, and without them) and, with
# BENCH_NATIONAL=1, 250,000 squares (25 million records), all with --nearest 200
# --neighbours 100, pinned to two cores (taskset -c 0,1, or the cores of BENCH_CORES).
# Prints wall time and peak memory of each run (from /usr/bin/time: the run never resets the
# kernel's peak count), then each stage's time, its floor and their ratio (from run.json),
# then the growth: seconds per 1,000 squares at each size against 5,000. Last, the fast engines against the literal
# programs on 5,000 squares (bench/exact_scale.sh: same seven files, and the time ratio).
# The generated inputs and results are deleted afterwards. $1: the folder with the built
# programs (default build/bin).
#
# Floors: what the stage cannot go below on two cores of this kind of machine, from rates
# measured on it (buffered write 1.8 GB/s, memcpy 10 GB/s, a two-thread text formatter
# 0.6 GB/s, CSV parse 0.3-0.5 GB/s, the C library's vector exponential 472 M/s per core; the
# trend engine's own now makes about 711 M/s, so its floor is generous). At 250,000 squares:
# read 3.5 s, distances 2.75 s, weights 3.5 s, trend 23 s, results 1 s, growing with the
# squares; with frequency files, their bytes formatted by two threads at 0.6 GB/s on top of
# the trend's. The report has no floor of its own.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
fresh national
trap 'rm -rf "$out"' EXIT
sizes="5000:500000:off 20000:2000000:on 20000:2000000:off"
[ "${BENCH_NATIONAL:-0}" = 1 ] && sizes="$sizes 250000:25000000:off"
made= growth=
for s in $sizes; do
  n=${s%%:*} rest=${s#*:}
  recs=${rest%%:*} fq=${rest#*:}
  if [ "$made" != "$n" ]; then
    rm -rf "$out/in"
    mkdir -p "$out/in"
    "$bin/benchgen" national "$out/in" "$n" 5000 10 "$recs" 2>/dev/null
    made=$n
  fi
  rm -rf "$out/res"
  flag=--frequencies
  [ "$fq" = off ] && flag=--no-frequencies
  (cd "$out" && /usr/bin/time -v taskset -c "${BENCH_CORES:-0,1}" "$bin/tfactor" run \
    --occurrences in/occurrences.csv --locations in/locations.csv --nearest 200 \
    --neighbours 100 $flag --quiet --out res >console.txt 2>time.txt) || { cat "$out/time.txt"; exit 1; }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.1f", s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time.txt" |
    awk '{ printf "%.0f", $1 / 1024 }')
  fbytes=0
  [ -f "$out/res/native/frequencies.txt" ] &&
    fbytes=$(cat "$out/res/native/frequencies.txt" "$out/res/frequencies.csv" | wc -c)
  mrec=$(awk -v r="$recs" 'BEGIN { printf "%g", r / 1e6 }')
  echo "tfactor | $n squares, 5000 species, 10 periods, ${mrec}M records, frequencies $fq, 2 cores | wall $wall s | peak $peak MB"
  [ "$fq" = off ] && growth="$growth $n:$wall"
  tr -d ' \n' <"$out/res/run.json" | grep -o '"stages":\[[^]]*\]' | grep -o '{[^}]*}' |
    sed 's/[{}"]//g' | awk -F'[:,]' -v n="$n" -v fb="$fbytes" '
      BEGIN { f["read"] = 3.5; f["distances"] = 2.75; f["weights"] = 3.5; f["trend"] = 23
              f["results"] = 1 }
      { name = $2; secs = $4; mb = $6
        if (name in f) {
          floor = f[name] * n / 250000
          if (name == "trend") floor += fb / 0.6e9
          printf "  %-9s %7.1f s  floor %6.2f s  ratio %5.1f  peak %6d MB\n", name, secs, floor, secs / floor, mb
        } else {
          printf "  %-9s %7.1f s  floor      -             peak %6d MB\n", name, secs, mb
        } }'
done
rm -rf "$out/in" "$out/res"
# Growth: wall seconds per 1,000 squares without frequency files, each size against 5,000.
echo "$growth" | tr ' ' '\n' | awk -F: 'NF == 2 { n[++k] = $1; per[k] = $2 / ($1 / 1000) }
  END { line = "tfactor | growth without frequency files, seconds per 1000 squares |"
        for (i = 1; i <= k; i++) line = line sprintf(" %d: %.3f (x%.2f)", n[i], per[i], per[i] / per[1])
        print line }'
# The fast engines against the literal programs, 5,000 squares: files equal, time ratio.
EXACT_SCALE_CASES=5000:200:100 sh "$here/exact_scale.sh" | tee "$out/scale.txt"
awk -F'fast|literal' '/^exact-scale/ { f = $2 + 0; l = $3 + 0
  gsub(/[ ,s]/, "", $2); printf "tfactor | 5000 squares, fast engines vs the literal programs | wall %s s vs %.1f s | ratio %.1f\n", $2, l, l / f }' \
  "$out/scale.txt"
