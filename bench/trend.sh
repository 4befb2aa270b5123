#!/bin/sh
# Capacity run of velmoran: 4000 samples, 2000 species, 100 periods, 2,000,000 observation
# lines, 500,000 weight lines. Builds nothing: $1 is the folder with the built programs
# (default build/bin). Prints wall time and peak resident memory.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
out=$here/out/trend
rm -rf "$out"
mkdir -p "$out"
"$bin/benchgen" trend "$out" >/dev/null
cd "$out"
printf 'run.log\nocc.txt\nwgt.txt\n\nstats.txt\nfreq.txt\ntrend.txt\n\n\n\n' |
  /usr/bin/time -v "$bin/velmoran" >console.txt 2>time.txt || {
  cat time.txt
  exit 1
}
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt |
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt | awk '{ printf "%.0f", $1 / 1024 }')
cpu=$(sed -n -e 's/.*User time (seconds): //p' -e 's/.*System time (seconds): //p' time.txt |
  awk '{ s += $1 } END { printf "%.2f", s }')
echo "velmoran | 4000 samples, 2000 species, 100 periods, 2000000 observations, 500000 weights | wall $wall s | peak $peak MB"
echo "  cpu $cpu s on $(nproc) cores; rescaled frequency file $(wc -l <freq.txt) lines, trend file $(wc -l <trend.txt) lines"
grep -A1 '98.5 percentile' console.txt | sed 's/^/ /'
