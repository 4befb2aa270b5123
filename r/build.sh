#!/bin/sh
# Builds the R package's source tarball into build/r/: copies the engine's library sources
# into r/tfactor/src (flat, git-ignored there; their headers in their folders under src/),
# writes the example data set into r/tfactor/data, then runs R CMD build. The repo keeps one
# copy of every source file and of the example data; the tarball is self-contained.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
pkg=$top/r/tfactor
src=$pkg/src

# The package version is the project's.
want=$(sed -n 's/^project(chain VERSION \([0-9.]*\).*/\1/p' "$top/CMakeLists.txt")
have=$(sed -n 's/^Version: *//p' "$pkg/DESCRIPTION")
[ "$want" = "$have" ] || {
  echo "rpkg: r/tfactor/DESCRIPTION has Version $have, the project is $want" >&2
  exit 1
}

# The libraries the tfactor command links, as their CMakeLists name their sources.
libs="toolkit:toolkit trend:trend_lib weights:weights_lib distances:distances_lib
      tfactor:tfactor_core tfactor:tfactor_report tfactor:tfactor_lib tfactor:tfactor_validate"
heads="toolkit trend weights distances tfactor"
rm -f "$src"/eng_*.cpp "$src"/*.h "$src"/*.o "$src"/*.so "$src"/Makevars
for d in $heads; do rm -rf "${src:?}/$d"; done
copied=""
for l in $libs; do
  dir=${l%%:*} lib=${l#*:}
  files=$(sed -n "s/^add_library($lib STATIC \(.*\))\$/\1/p" "$top/$dir/CMakeLists.txt")
  [ -n "$files" ] || { echo "rpkg: no add_library($lib STATIC ...) line in $dir/CMakeLists.txt" >&2; exit 1; }
  for f in $files; do
    cp "$top/$dir/$f" "$src/eng_${dir}_$(echo "$f" | tr / _)"
    copied="$copied $top/$dir/$f"
  done
done
# The report page's style sheet and script, as the build embeds them.
cmake -DCSS="$top/tfactor/report/report.css" -DJS="$top/tfactor/report/report.js" \
  -DOUT="$src/eng_tfactor_report_assets.cpp" -P "$top/tfactor/report/embed.cmake"
# The headers those sources include, found by the compiler (system headers left out), in
# their folders under src/ as under the repository's root, the one include root.
hdrs=$(g++ -std=c++20 -MM -I"$top" $copied | tr ' \\' '\n\n' | grep '\.h$' | sort -u)
for h in $hdrs; do
  rel=$(realpath --relative-to="$top" "$h")
  mkdir -p "$src/$(dirname "$rel")"
  cp "$h" "$src/$rel"
done

# The example data set: the records and locations (and the training set) of examples/.
mkdir -p "$pkg/data"
Rscript --vanilla - "$top/examples" "$pkg/data/tfactor_example.rda" <<'EOF'
a <- commandArgs(TRUE)
rd <- function(f, cls) utils::read.csv(file.path(a[1], f), colClasses = cls,
                                       encoding = "UTF-8", check.names = FALSE)
tfactor_example <- list(
  occurrences = rd("occurrences.csv", c(sample = "character", species = "character",
                                        period = "integer")),
  locations = rd("locations.csv", c(sample = "character", x = "numeric", y = "numeric")),
  training = rd("training.csv", c(sample = "character", species = "character")))
save(tfactor_example, file = a[2], compress = "xz", version = 2)
EOF

mkdir -p "$top/build/r"
cd "$top/build/r"
rm -f tfactor_*.tar.gz
MAKEFLAGS=${MAKEFLAGS:--j2} R CMD build "$pkg"
ls -l "$top"/build/r/tfactor_*.tar.gz
