#!/bin/sh
# Capacity runs of quendira: 400,000 samples with 100 neighbours (a distance file of
# 1.32 GB) and 100,000 samples with 20 neighbours. Builds nothing: $1 is the folder with the
# built programs (default build/bin). Prints wall time and peak resident memory of each run;
# the distance file is checked for its size and removed.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"

# One run: samples, neighbours.
run() {
  fresh distances-$1
  "$bin/benchgen" distances "$out" "$1"
  lines=$(wc -l <"$out/locs.txt")
  measure "$out" "locs.txt\\ndist.txt\\n$2\\n\\n" "$bin/quendira"
  bytes=$(wc -c <"$out/dist.txt")
  echo "quendira | $1 samples x $2 neighbours | wall $wall s | peak $peak MB"
  echo "  $lines location lines; cpu $cpu s; distance file $bytes bytes" \
    "($((bytes / 33)) records, $(($1 * $2)) expected)"
  rm -f "$out/dist.txt"
}

run 400000 100
run 100000 20
