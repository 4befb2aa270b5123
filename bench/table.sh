#!/bin/sh
# Throughput of the tfactor table reader on a plain CSV of about 256 MB (written once into
# bench/out/table). $1 is the folder with the built programs (default build/bin).
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
mkdir -p "$here/out/table"
"$bin/tablebench" "$here/out/table/table.csv" >/dev/null  # writes the file, warms the cache
"$bin/tablebench" "$here/out/table/table.csv"
