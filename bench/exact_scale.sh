#!/bin/sh
# The exactness check at large sizes: tfactor (the fast engines without capacities) against
# the three programs of the literal build with capacities raised to fit (build-literal-20k),
# on generated national-style inputs with repeated coordinates, samples that share no species,
# samples of one record per period, ties everywhere (a grid), and neighbour counts that need
# fill-ups from unlisted samples (--neighbours above --nearest). The seven native files are
# compared byte for byte, the log without its capacity lines (" Number of ... = "), which
# show the raised capacities in the literal build and the program's own in tfactor's log.
# Usage: sh bench/exact_scale.sh   (EXACT_SCALE_CASES: "samples:nearest:neighbours ...")
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cases=${EXACT_SCALE_CASES:-"5000:30:60 5000:200:100 10000:30:60 10000:200:100 20000:200:100"}
fast=$top/build/bin
lit=$top/build-literal-20k
cmake -S "$top" -B "$lit" -DCMAKE_BUILD_TYPE=Release -DCHAIN_LITERAL=ON \
  -DCHAIN_TORIBALD_MAX_SAMPLES=20000 -DCHAIN_TORIBALD_MAX_SPECIES=20000 \
  -DCHAIN_TORIBALD_MAX_RECORDS=10000000 -DCHAIN_VELMORAN_MAX_SAMPLES=20000 \
  -DCHAIN_VELMORAN_MAX_SPECIES=5000 -DCHAIN_VELMORAN_MAX_OBSERVATIONS=10000000 \
  -DCHAIN_VELMORAN_MAX_WEIGHTS=5000000 >/dev/null
cmake --build "$lit" -j 2 --target quendira toribald velmoran >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
for c in $cases; do
  n=${c%%:*} rest=${c#*:}
  near=${rest%%:*} nb=${rest#*:}
  rm -rf "$work"/*
  mkdir -p "$work/in" "$work/lit"
  "$fast/benchgen" national "$work/in" "$n" 400 5 "$((n * 40))" 1 2>/dev/null
  start=$(date +%s.%N)
  "$fast/tfactor" run --occurrences "$work/in/occurrences.csv" --locations "$work/in/locations.csv" \
    --nearest "$near" --neighbours "$nb" --frequencies --quiet --out "$work/fast"
  mid=$(date +%s.%N)
  cp "$work/fast/native/locations.txt" "$work/fast/native/training.txt" \
    "$work/fast/native/occurrences.txt" "$work/lit/"
  (cd "$work/lit" &&
    printf 'locations.txt\ndistances.txt\n%s\n\n' "$near" | "$lit/bin/quendira" >/dev/null &&
    printf 'training.txt\ndistances.txt\nsimilarity.txt\nweights.txt\n%s\n\n' "$nb" |
      "$lit/bin/toribald" >/dev/null &&
    printf 'trend.log\noccurrences.txt\nweights.txt\n\nsamples.txt\nfrequencies.txt\ntrends.txt\n\n\n\n' |
      "$lit/bin/velmoran" >/dev/null)
  end=$(date +%s.%N)
  recs=$(($(wc -l <"$work/fast/native/occurrences.txt")))
  fill=$(awk '$4 == 0.0 || $4 == "0.000" { n++ } END { print n + 0 }' "$work/fast/native/similarity.txt")
  same=0
  for f in distances.txt similarity.txt weights.txt trend.log samples.txt frequencies.txt trends.txt; do
    if [ "$f" = trend.log ]; then
      grep -v '^    Number of .* = ' "$work/fast/native/$f" >"$work/fast.log"
      grep -v '^    Number of .* = ' "$work/lit/$f" >"$work/lit.log"
      a=$work/fast.log b=$work/lit.log
    else
      a=$work/fast/native/$f b=$work/lit/$f
    fi
    if cmp -s "$a" "$b"; then
      same=$((same + 1))
    else
      echo "exact-scale: $n samples, --nearest $near --neighbours $nb: $f DIFFERS" >&2
      cmp "$a" "$b" | head -1 >&2 || true
      fail=1
    fi
  done
  printf 'exact-scale | %6d samples, %7d records, nearest %3d, neighbours %3d | %d of 7 files equal | %5d fill-up ranks at 0 | fast %5.1f s, literal %6.1f s\n' \
    "$n" "$recs" "$near" "$nb" "$same" "$fill" "$(awk "BEGIN { print $mid - $start }")" "$(awk "BEGIN { print $end - $mid }")"
done
exit $fail
