#!/bin/sh
# Runs tfactor on the bundled example data, then the three programs by hand on the coded
# inputs that tfactor wrote, and shows that they give the same files.
# Usage: sh examples/run.sh [bin folder]   (default build/bin)
# Everything goes into build/example/ (emptied first).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/bin}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
out=$top/build/example
for p in tfactor quendira toribald velmoran; do
  [ -x "$bin/$p" ] || { echo "example: $bin/$p is missing; run 'make' first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
cd "$top"

echo "tfactor run on the example data (examples/*.csv):"
echo
"$bin/tfactor" run --occurrences examples/occurrences.csv --locations examples/locations.csv \
  --training examples/training.csv --nearest 60 --neighbours 30 --out "$out/results" |
  sed 's/^/  /'

# The three programs on the coded inputs of native/, answered as tfactor answered them.
p=$out/programs
mkdir -p "$p"
cp "$out/results/native/locations.txt" "$out/results/native/training.txt" \
  "$out/results/native/occurrences.txt" "$p/"
cd "$p"
printf 'locations.txt\ndistances.txt\n60\n\n' | "$bin/quendira" >quendira.console
printf 'training.txt\ndistances.txt\nsimilarity.txt\nweights.txt\n30\n\n' |
  "$bin/toribald" >toribald.console
printf 'trend.log\noccurrences.txt\nweights.txt\n\nsamples.txt\nfrequencies.txt\ntrends.txt\n\n\n\n' |
  "$bin/velmoran" >velmoran.console

echo
echo "The three programs, run by hand on the coded inputs in $p:"
status=0
for f in distances.txt similarity.txt weights.txt trend.log samples.txt frequencies.txt trends.txt; do
  if cmp -s "$f" "$out/results/native/$f"; then
    printf '  %-16s %6d lines, the same bytes as tfactor'"'"'s native/%s\n' "$f" "$(wc -l <"$f")" "$f"
  else
    printf '  %-16s DIFFERS from native/%s\n' "$f" "$f"
    status=1
  fi
done
echo
echo "First lines of trend.csv and longterm.csv:"
head -4 "$out/results/trend.csv" | sed 's/^/  /'
head -3 "$out/results/longterm.csv" | sed 's/^/  /'
echo
echo "Report: $out/results/report.html (open it in a browser)"
exit $status
