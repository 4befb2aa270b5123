#!/bin/sh
# Capacity runs of quendira: 400,000 samples with 100 neighbours (a distance file of
# 1.32 GB) and 100,000 samples with 20 neighbours. Builds nothing: $1 is the folder with the
# built programs (default build/bin). Prints wall time and peak resident memory of each run;
# the distance file is checked for its size and removed.
set -e
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-$here/../build/bin}" && pwd)

# One run: samples, neighbours.
run() {
  out=$here/out/distances-$1
  rm -rf "$out"
  mkdir -p "$out"
  "$bin/benchgen" distances "$out" "$1"
  lines=$(wc -l <"$out/locs.txt")
  printf 'locs.txt\ndist.txt\n%s\n\n' "$2" >"$out/answers"
  (cd "$out" && /usr/bin/time -v "$bin/quendira" <answers >console.txt 2>time.txt) || {
    cat "$out/time.txt"
    exit 1
  }
  wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' "$out/time.txt" |
    awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; printf "%.2f", s }')
  peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$out/time.txt" |
    awk '{ printf "%.0f", $1 / 1024 }')
  cpu=$(sed -n -e 's/.*User time (seconds): //p' -e 's/.*System time (seconds): //p' \
    "$out/time.txt" | awk '{ s += $1 } END { printf "%.2f", s }')
  bytes=$(wc -c <"$out/dist.txt")
  echo "quendira | $1 samples x $2 neighbours | wall $wall s | peak $peak MB"
  echo "  $lines location lines; cpu $cpu s; distance file $bytes bytes" \
    "($((bytes / 33)) records, $(($1 * $2)) expected)"
  rm -f "$out/dist.txt"
}

run 400000 100
run 100000 20
