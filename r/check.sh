#!/bin/sh
# R CMD check --no-manual on the tarball that r/build.sh made; fails on an ERROR or a
# WARNING and prints the summary. Usage: sh r/check.sh TFACTOR_BINARY
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cd "$top/build/r"
tarball=$(ls tfactor_*.tar.gz)
rm -rf tfactor.Rcheck
status=0
TFACTOR_BIN=$bin TFACTOR_EXAMPLES=$top/examples _R_CHECK_FORCE_SUGGESTS_=true \
  R CMD check --no-manual "$tarball" >check.out 2>&1 || status=$?
log=tfactor.Rcheck/00check.log
if [ ! -f "$log" ]; then cat check.out; exit 1; fi
grep -E "^\* checking .*\.\.\. *(NOTE|WARNING|ERROR)" "$log" || true
tail -n 1 "$log"
if [ "$status" != 0 ] || grep -q -E "^Status:.*(ERROR|WARNING)" "$log"; then
  echo "test-r: R CMD check failed; see build/r/tfactor.Rcheck/00check.log" >&2
  grep -E -A 20 "\.\.\. *(WARNING|ERROR)" "$log" >&2 || true
  [ ! -f tfactor.Rcheck/tests/testthat.Rout.fail ] || tail -n 40 tfactor.Rcheck/tests/testthat.Rout.fail >&2
  exit 1
fi
