#!/bin/sh
# The R package's checks, after r/build.sh made the tarball. Usage: sh r/check.sh TFACTOR_BINARY
# 1. A fresh clone of the repository: R CMD INSTALL r/tfactor installs from the source
#    folder, leaves no file behind in the clone, and the installed package runs. It compiles
#    at -O0 (a user Makevars in place of R's CXX20FLAGS): this install proves the source
#    folder, not the compiled code, which the check in 2 compiles and tests as users get it,
#    and -O0 about halves the compile.
# 2. R CMD check --as-cran on the tarball, the PDF manual included; fails on an ERROR or a
#    WARNING and prints the summary. Suggested packages may be missing
#    (_R_CHECK_FORCE_SUGGESTS_=false); the checks that need the internet (CRAN's incoming
#    checks against its index) are off (_R_CHECK_CRAN_INCOMING_REMOTE_=false). The manual is
#    set in Times (R_RD4PDF), which needs no fonts beyond texlive-fonts-recommended.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
out=$top/build/r
cd "$out"

rm -rf clone clone-lib
git clone --quiet "$top" clone
mkdir clone-lib
echo 'CXX20FLAGS = -O0' >clone-Makevars
if ! R_MAKEVARS_USER=$out/clone-Makevars R CMD INSTALL -l clone-lib clone/r/tfactor >clone-install.out 2>&1; then
  tail -n 30 clone-install.out >&2
  echo "test-r: R CMD INSTALL r/tfactor failed on a fresh clone; see build/r/clone-install.out" >&2
  exit 1
fi
left=$(git -C clone status --porcelain --ignored)
if [ -n "$left" ]; then
  echo "test-r: R CMD INSTALL r/tfactor left files in the clone:" >&2
  echo "$left" >&2
  exit 1
fi
R_LIBS=$out/clone-lib Rscript --vanilla -e '
  library(tfactor)
  data(tfactor_example)
  e <- tfactor_example
  r <- tf_run(e$occurrences, e$locations, nearest = 60, neighbours = 30, threads = 2)
  stopifnot(nrow(r$trend) > 0, is.integer(r$trend$period))
  cat("test-r: installed from a fresh clone:", nrow(r$trend), "factors\n")'
rm -rf clone clone-lib clone-Makevars

tarball=$(ls tfactor_*.tar.gz)
rm -rf tfactor.Rcheck
status=0
TFACTOR_BIN=$bin TFACTOR_EXAMPLES=$top/examples _R_CHECK_FORCE_SUGGESTS_=false \
  _R_CHECK_CRAN_INCOMING_REMOTE_=false R_RD4PDF="times,hyper" \
  R CMD check --as-cran "$tarball" >check.out 2>&1 || status=$?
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
