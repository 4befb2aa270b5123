#!/bin/sh
# tfactor prepare on synthetic Darwin Core downloads of 1 and 10 million rows (about 0.43 and
# 4.3 GB; PREPARE_ROWS gives other sizes), 10 km cells of EPSG:3035, six periods. Each file
# is made by benchgen in bench/out/prepare and deleted after its run. Builds nothing: $1 is
# the folder with the built programs (default build/bin). Prints wall time and peak memory.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
fresh prepare
for rows in ${PREPARE_ROWS:-1000000 10000000}; do
  need=$((rows / 1000 * 480 / 1024))  # MB: the file and the prepared folder
  free=$(df -Pm "$out" | awk 'NR == 2 { print $4 }')
  if [ "$free" -lt "$need" ]; then
    echo "bench: $rows rows need about $need MB on $(df -P "$out" | awk 'NR == 2 { print $6 }'), $free MB free" >&2
    exit 1
  fi
  "$bin/benchgen" dwc "$out" "$rows" >/dev/null
  size=$(du -m "$out/records.tsv" | cut -f1)
  timed "$out" "$bin/tfactor" prepare --records records.tsv --cell 10km \
    --periods 1970:2024:10 --out prepared
  label=$(echo "$rows" | awk '{ printf "%gM", $1 / 1e6 }')
  echo "tfactor | prepare: $label Darwin Core rows ($size MB), 10 km cells, 6 periods | wall $wall s | peak $peak MB"
  echo "  cpu $cpu s on $(nproc) cores; $(wc -l <"$out/prepared/occurrences.csv") lines in occurrences.csv"
  sed -n '1p;/^Cells/p' "$out/console.txt" | sed 's/^/  /'
  rm -rf "$out/records.tsv" "$out/prepared"
done
