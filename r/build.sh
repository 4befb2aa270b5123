#!/bin/sh
# Builds the R package's source tarball into build/r/. R CMD build copies the package with
# its links to the engine's folders (r/tfactor/src/toolkit, ...) and to the example data
# (r/tfactor/inst/extdata) resolved into files, so the tarball stands alone; the package's
# .Rbuildignore leaves the engine's tests and programs out. Nothing is written into
# r/tfactor.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
pkg=$top/r/tfactor

# The package version is the project's.
want=$(sed -n 's/^project(chain VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
have=$(sed -n 's/^Version: *//p' "$pkg/DESCRIPTION")
[ "$want" = "$have" ] || {
  echo "rpkg: r/tfactor/DESCRIPTION has Version $have, the project is $want" >&2
  exit 1
}

mkdir -p "$top/build/r"
cd "$top/build/r"
rm -f tfactor_*.tar.gz
MAKEFLAGS=${MAKEFLAGS:--j2} R CMD build "$pkg"
ls -l "$top"/build/r/tfactor_*.tar.gz
