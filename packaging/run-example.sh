#!/bin/sh
# Runs the programs of this folder on the example data (examples/) and writes their files
# into a new folder, example-output or the one named:  sh run-example.sh [FOLDER]
#   FOLDER/tfactor   tfactor run on the CSV files with full names
#   FOLDER/prepared  tfactor prepare on the example download (examples/records.tsv)
#   FOLDER/programs  the three programs on the short-name files, every answer piped in as
#                    the programs' own documentation describes
set -eu
here=$(cd "$(dirname "$0")" && pwd)
out=${1:-example-output}
if [ -e "$out" ]; then
  echo "run-example: $out exists already; remove it or name another folder" >&2
  exit 1
fi
mkdir -p "$out/programs"
# A failure removes what was made, so that the script can run again.
outfull=$(cd "$out" && pwd)
trap 'status=$?; [ "$status" = 0 ] || { rm -rf "$outfull"; echo "run-example: a program failed; $outfull is removed again" >&2; }' EXIT
ex=$here/examples

"$here/tfactor" run --occurrences "$ex/occurrences.csv" --locations "$ex/locations.csv" \
  --training "$ex/training.csv" --nearest 60 --neighbours 30 --out "$out/tfactor"
"$here/tfactor" prepare --records "$ex/records.tsv" --cell 10km --periods 1985:2024:5 \
  --out "$out/prepared"

cp "$ex/locations.txt" "$ex/training.txt" "$ex/occurrences.txt" "$out/programs/"
cd "$out/programs"
# quendira: location file, distance file, number of neighbours, Return at the closing pause.
printf 'locations.txt\ndistances.txt\n60\n\n' | "$here/quendira" >quendira.console
# toribald: training file, distance file, similarity file, weight file, neighbours, Return.
printf 'training.txt\ndistances.txt\nsimilarity.txt\nweights.txt\n30\n\n' |
  "$here/toribald" >toribald.console
# velmoran: log, occurrences, weights, no exclusions, sample stats, rescaled frequencies,
# trends, default target phi, default benchmark limit, Return.
printf 'trend.log\noccurrences.txt\nweights.txt\n\nsamples.txt\nfrequencies.txt\ntrends.txt\n\n\n\n' |
  "$here/velmoran" >velmoran.console

echo
echo "The three programs ran on the short-name files of the example. Files in $(pwd):"
for f in distances.txt similarity.txt weights.txt trend.log samples.txt frequencies.txt trends.txt; do
  printf '  %-16s %8d lines\n' "$f" "$(wc -l <"$f")"
done
