#!/bin/sh
# tfactor validate: on the example data with 20 replicates, and on a national-scale case
# (benchgen national, 20,000 squares, 5,000 species, 10 periods, 2 million records) with two
# replicates run side by side against one run of the chain; everything pinned to two cores
# (taskset -c 0,1, or the cores of BENCH_CORES). Prints wall time, peak memory and the
# verdict. $1: the folder with the built programs (default build/bin).
set -e
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
. "$here/measure.sh"
fresh validate
trap 'rm -rf "$out"' EXIT
pin="taskset -c ${BENCH_CORES:-0,1}"

"$bin/tfactor" run --occurrences "$top/examples/occurrences.csv" --locations "$top/examples/locations.csv" \
  --training "$top/examples/training.csv" --nearest 60 --neighbours 30 --quiet --out "$out/ex"
timed "$out" $pin "$bin/tfactor" validate ex --replicates 20 --seed 1 --out exv
echo "validate | example (312 samples, 80 species, 8 periods), 20 replicates, 2 cores | wall $wall s | peak $peak MB"
grep '^Validation (' "$out/console.txt" | sed 's/^/  /'

n=${BENCH_VALIDATE_SAMPLES:-20000}
mkdir -p "$out/in"
"$bin/benchgen" national "$out/in" "$n" 5000 10 $((n * 100)) 2>/dev/null
timed "$out" $pin "$bin/tfactor" run --occurrences in/occurrences.csv --locations in/locations.csv \
  --nearest 200 --neighbours 100 --quiet --out nat
runwall=$wall
echo "tfactor | $n squares, 5000 species, 10 periods, $((n / 10000))M records, one run, 2 cores | wall $wall s | peak $peak MB"
timed "$out" $pin "$bin/tfactor" validate nat --replicates 2 --seed 1 --out natv
echo "validate | $n squares, 2 replicates side by side (one per core), 2 cores | wall $wall s | peak $peak MB"
echo "  one replicate on one core: $wall s; one run of the chain on two cores: $runwall s"
grep '^Validation (' "$out/console.txt" | sed 's/^/  /'
