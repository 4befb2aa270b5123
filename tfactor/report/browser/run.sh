#!/bin/sh
# The browser test of report.html, as CTest runs it:
#   sh run.sh TOP OUT GENRESULTS [TFACTOR]
# TOP: the source tree; OUT: a build folder for node_modules, results and screenshots;
# GENRESULTS: the synthetic results writer; TFACTOR: the tfactor program, when built (the
# example report then comes from a real run of the example data).
# Chromium and the npm packages are installed when missing; when that fails the test fails
# and names the command that installs them. It never skips.
set -eu
top=$1 out=$2 gen=$3 tfactor=${4:-}
here=$top/tfactor/report/browser

if [ -n "${CHAIN_SANITIZED:-}" ]; then
  echo "report browser test: not run under the sanitizer build (it tests no C++ of its own)"
  exit 0
fi

command -v chromium >/dev/null 2>&1 || [ -n "${CHROMIUM:-}" ] || sh "$top/tools/need.sh" chromium || {
  echo "report browser test: chromium is missing; install it with: sh tools/need.sh chromium" >&2
  exit 1
}
for t in node npm; do
  command -v $t >/dev/null 2>&1 || {
    echo "report browser test: $t is missing; install Node.js 20 or later with npm" >&2
    exit 1
  }
done

# The npm packages, installed from the lock file into the build folder (again when it changes).
mkdir -p "$out"
if ! cmp -s "$here/package-lock.json" "$out/node_modules/.lock-installed" 2>/dev/null; then
  cp "$here/package.json" "$here/package-lock.json" "$out/"
  (cd "$out" && npm ci --no-audit --no-fund --loglevel=error) || {
    echo "report browser test: npm ci failed; run: cd $out && npm ci" >&2
    exit 1
  }
  cp "$here/package-lock.json" "$out/node_modules/.lock-installed"
fi
cp "$here/report.test.mjs" "$out/"

# The results folders: the example (a real run when tfactor is built), the capacity of the
# trend program, and a folder without locations.
rm -rf "$out/example" "$out/capacity" "$out/nolocations"
if [ -n "$tfactor" ] && [ -x "$tfactor" ]; then
  (cd "$top" && "$tfactor" run --quiet --occurrences examples/occurrences.csv \
    --locations examples/locations.csv --out "$out/example")
else
  "$gen" "$out/example" 80 8 336
fi
"$gen" "$out/capacity" 2000 100 4000
"$gen" "$out/nolocations" 40 6 60 --no-locations

mkdir -p "$top/docs"
cd "$out"
REPORT_DOCS_PNG="$top/docs/report.png" node report.test.mjs \
  "$out" "$out/example" "$out/capacity" "$out/nolocations"
