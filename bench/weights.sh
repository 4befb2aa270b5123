#!/bin/sh
# Capacity run of toribald: 4000 samples, 10,000 species, 5,000,000 training-set lines, a
# distance file of 4000 x 100 lines, 100 neighbours. Builds nothing: $1 is the folder with
# the built programs (default build/bin). Prints wall time and peak resident memory.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
fresh weights
"$bin/benchgen" weights "$out"
measure "$out" 'train.txt\ndist.txt\nsim.txt\nwt.txt\n100\n\n' "$bin/toribald"
cd "$out"
echo "toribald | 4000 samples, 10000 species, 5M + 400k lines | wall $wall s | peak $peak MB"
echo "  5000000 training lines, 4000 x 100 distance lines, 100 neighbours; cpu $cpu s"
echo "  similarity file $(wc -l <sim.txt) lines, weight file $(wc -l <wt.txt) lines"
echo "  $(grep 'neigh,neigh1' console.txt)"
