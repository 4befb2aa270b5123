#!/bin/sh
# Runs the whole chain on the bundled example data and prints a short summary.
# Usage: sh examples/run.sh [bin folder]   (default build/bin)
# Every answer is piped in; the outputs go into build/example/, emptied first, because the
# programs never overwrite an existing file.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=${1:-$top/build/bin}
case $bin in /*) ;; *) bin=$(pwd)/$bin ;; esac
out=$top/build/example
for p in quendira toribald velmoran; do
  [ -x "$bin/$p" ] || { echo "example: $bin/$p is missing; run 'make' first" >&2; exit 1; }
done
rm -rf "$out"
mkdir -p "$out"
cp "$top/examples/locations.txt" "$top/examples/training.txt" "$top/examples/occurrences.txt" "$out/"
cd "$out"

# quendira: location file, distance file, number of neighbours, Return at the closing pause.
printf 'locations.txt\ndistances.txt\n60\n\n' | "$bin/quendira" >quendira.console
# toribald: training file, distance file, similarity file, weight file, neighbours, Return.
printf 'training.txt\ndistances.txt\nsimilarity.txt\nweights.txt\n30\n\n' |
  "$bin/toribald" >toribald.console
# velmoran: log, occurrences, weights, no exclusions, sample stats, rescaled frequencies,
# trends, default target phi, default benchmark limit, Return.
printf 'trend.log\noccurrences.txt\nweights.txt\n\nsamples.txt\nfrequencies.txt\ntrends.txt\n\n\n\n' |
  "$bin/velmoran" >velmoran.console

echo "The chain ran on the example data. Files in $out:"
for f in distances.txt similarity.txt weights.txt trend.log samples.txt frequencies.txt trends.txt; do
  printf '  %-16s %8d lines\n' "$f" "$(wc -l <"$f")"
done
echo
echo "From the log:"
# The actual-numbers block and the percentile summary, as the trend program logged them.
awk '/Actual numbers in data/ {on = 1} on && /^ *$/ && n > 0 {on = 0} on {print "  " $0; n++}' trend.log
awk '/98.5 percentile/ {on = 1} on {print "  " $0} /Target value of phi   / {on = 0}' trend.log
grep -q 'BEWARE' trend.log && echo "  *** BEWARE *** Target value of phi may be too small"
echo
echo "Time factors (TFactor, standard deviation in brackets) of the species with a built-in"
echo "trend and of two stable ones; the last column is the least-squares change of the time"
echo "factor per period, as a share of its mean. Read a species' factors against each other:"
echo "their level depends on the target phi, their course over the periods is the trend."
awk -v pick="Rubfr Aceps Carbe Anene Hedhe" '
  BEGIN { n = split(pick, sp, " "); for (i = 1; i <= n; i++) want[sp[i]] = i }
  NR == 1 { next }
  {
    s = substr($0, 1, 10); gsub(/ +$/, "", s)
    if (!(s in want)) next
    t = substr($0, 12, 10); gsub(/ +$/, "", t)
    if (!(t in seen)) { seen[t] = ++nt; per[nt] = t }
    tf[s, seen[t]] = substr($0, 22, 8) + 0; sd[s, seen[t]] = substr($0, 30, 7) + 0
  }
  END {
    printf "  %-8s", "species"; for (k = 1; k <= nt; k++) printf " %12s", per[k]; printf "   change\n"
    for (i = 1; i <= n; i++) {
      s = sp[i]; printf "  %-8s", s
      sx = sy = sxx = sxy = 0
      for (k = 1; k <= nt; k++) {
        printf " %5.2f(%4.2f)", tf[s, k], sd[s, k]
        sx += k; sy += tf[s, k]; sxx += k * k; sxy += k * tf[s, k]
      }
      slope = (nt * sxy - sx * sy) / (nt * sxx - sx * sx); mean = sy / nt
      rel = mean > 0 ? slope / mean : 0
      word = rel < -0.08 ? "declining" : rel > 0.08 ? "increasing" : "about level"
      printf "   %+5.1f%%  %s\n", 100 * rel, word
    }
  }' trends.txt
