#!/bin/sh
# Capacity run of velmoran: 4000 samples, 2000 species, 100 periods, 2,000,000 observation
# lines, 500,000 weight lines. Builds nothing: $1 is the folder with the built programs
# (default build/bin). Prints wall time and peak resident memory.
set -e
here=$(cd "$(dirname "$0")" && pwd)
. "$here/measure.sh"
fresh trend
"$bin/benchgen" trend "$out" >/dev/null
measure "$out" 'run.log\nocc.txt\nwgt.txt\n\nstats.txt\nfreq.txt\ntrend.txt\n\n\n\n' "$bin/velmoran"
cd "$out"
echo "velmoran | 4000 samples, 2000 species, 100 periods, 2M observations, 500k weights | wall $wall s | peak $peak MB"
echo "  cpu $cpu s on $(nproc) cores; rescaled frequency file $(wc -l <freq.txt) lines, trend file $(wc -l <trend.txt) lines"
grep -A1 '98.5 percentile' console.txt | sed 's/^/ /'
