#!/bin/sh
# Runs the capacity benchmark of every program and prints one table of the results.
# Usage: sh bench/run.sh [bin folder]   (default build/bin)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/bin}
rows=$(mktemp)
trap 'rm -f "$rows"' EXIT
for b in distances weights trend table prepare national validate; do
  echo "== $b" >&2
  sh "$top/bench/$b.sh" "$bin" | tee /dev/stderr | grep -E '^[a-z]+ \| ' >>"$rows" || {
    echo "bench: $b.sh failed" >&2
    exit 1
  }
done
echo
printf '%-10s | %-70s | %9s | %11s\n' program "input size" "wall time" "peak memory"
printf '%s\n' "-----------+------------------------------------------------------------------------+-----------+------------"
awk -F' [|] ' '{ sub(/^wall /, "", $3); sub(/^peak /, "", $4)
  printf "%-10s | %-70s | %9s | %11s\n", $1, $2, $3, $4 }' "$rows"
