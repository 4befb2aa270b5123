#!/bin/sh
# Capacity run of toribald: 4000 samples, 10,000 species, 5,000,000 training-set lines, a
# distance file of 4000 x 100 lines, 100 neighbours. Builds nothing: $1 is the folder with
# the built programs (default build/bin). Prints wall time and peak resident memory.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
out=$here/out/weights
rm -rf "$out"
mkdir -p "$out"
"$bin/benchgen" weights "$out"
cd "$out"
printf 'train.txt\ndist.txt\nsim.txt\nwt.txt\n100\n\n' |
  /usr/bin/time -v "$bin/toribald" >console.txt 2>time.txt || {
  cat time.txt
  exit 1
}
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.txt |
  awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.txt | awk '{ printf "%.0f", $1 / 1024 }')
cpu=$(sed -n -e 's/.*User time (seconds): //p' -e 's/.*System time (seconds): //p' time.txt |
  awk '{ s += $1 } END { printf "%.2f", s }')
echo "toribald | 4000 samples, 10000 species, 5M + 400k lines | wall $wall s | peak $peak MB"
echo "  5000000 training lines, 4000 x 100 distance lines, 100 neighbours; cpu $cpu s"
echo "  similarity file $(wc -l <sim.txt) lines, weight file $(wc -l <wt.txt) lines"
echo "  $(grep 'neigh,neigh1' console.txt)"
