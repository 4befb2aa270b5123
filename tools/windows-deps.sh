#!/bin/sh
# windows-deps.sh PREFIX: the libraries of the Windows build that Debian has no mingw-w64
# package of, in PREFIX/include and PREFIX/lib (the toolchain file searches PREFIX):
# - the header-only libraries (CLI11, Boost, nlohmann-json): links to the installed headers,
#   which serve both builds, and CMake package files for them;
# - libcsv: built for Windows from Debian's source package of the version installed for
#   Linux, with Debian's patches. The source is fetched with apt-get source through a
#   private copy of the machine's Debian sources with deb-src lines (the machine's own apt
#   set-up stays as it is) and kept in PREFIX/src, so later runs need no network.
# libgcrypt and libgpg-error come from Debian's mingw-w64 packages (need.sh installs them).
set -eu
prefix=$1
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/src"
prefix=$(cd "$prefix" && pwd)

for d in CLI boost nlohmann; do
  [ -d "/usr/include/$d" ] || { echo "windows-deps: /usr/include/$d is missing; run: make deps" >&2; exit 1; }
  ln -sfn "/usr/include/$d" "$prefix/include/$d"
done
# Their CMake packages, as targets on this prefix's headers (the Linux package files would
# name /usr/include, whose C library headers must not reach the Windows compiler). Boost
# is found by CMake's FindBoost from its headers (the toolchain file sets module mode).
for pkg in CLI11:CLI11::CLI11 nlohmann_json:nlohmann_json::nlohmann_json; do
  name=${pkg%%:*}
  target=${pkg#*:}
  mkdir -p "$prefix/share/cmake/$name"
  cat >"$prefix/share/cmake/$name/${name}Config.cmake" <<EOF
# $name for the Windows build: the header-only library on this prefix's headers.
if(NOT TARGET $target)
  add_library($target INTERFACE IMPORTED)
  set_target_properties($target PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "\${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
done

[ -f "$prefix/lib/libcsv.a" ] && [ -f "$prefix/include/csv.h" ] && exit 0

version=$(dpkg-query -W -f='${Version}' libcsv-dev 2>/dev/null) ||
  { echo "windows-deps: libcsv-dev is not installed; run: make deps" >&2; exit 1; }
src=$prefix/src/libcsv-$version
if [ ! -f "$src/libcsv.c" ]; then
  apt=$prefix/src/apt
  rm -rf "$apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts" "$apt/get"
  # The machine's Debian sources, as source lines.
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
  done
  [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
  touch "$apt/sources.list"
  opts="-o Dir::Etc::SourceList=$apt/sources.list -o Dir::Etc::SourceParts=$apt/parts
        -o Dir::State::Lists=$apt/lists -o Dir::Cache=$apt/cache"
  # shellcheck disable=SC2086
  apt-get $opts update >"$apt/update.log" 2>&1 || true
  # shellcheck disable=SC2086
  (cd "$apt/get" && apt-get $opts source --download-only "libcsv=$version" >"$apt/source.log" 2>&1) || {
    echo "windows-deps: could not fetch Debian's source of libcsv $version (see $apt/source.log);" >&2
    echo "  it is needed to build libcsv for Windows" >&2
    exit 1
  }
  rm -rf "$src" "$prefix/src/unpack"
  mkdir -p "$prefix/src/unpack"
  (cd "$prefix/src/unpack" && tar xzf "$apt"/get/libcsv_*.orig.tar.gz && tar xJf "$apt"/get/libcsv_*.debian.tar.xz)
  up=$(find "$prefix/src/unpack" -maxdepth 1 -type d -name 'libcsv-*' | head -n 1)
  mv "$prefix/src/unpack/debian" "$up/debian"
  if [ -f "$up/debian/patches/series" ]; then
    grep -v '^#' "$up/debian/patches/series" | while read -r p _; do
      [ -n "$p" ] && patch -s -d "$up" -p1 <"$up/debian/patches/$p"
    done
  fi
  mv "$up" "$src"
  rm -rf "$prefix/src/unpack"
fi

build=$prefix/src/build
rm -rf "$build"
mkdir -p "$build"
x86_64-w64-mingw32-gcc-posix -O2 -Wall -c "$src/libcsv.c" -I"$src" -o "$build/libcsv.o"
x86_64-w64-mingw32-ar rcsD "$prefix/lib/libcsv.a" "$build/libcsv.o"
cp "$src/csv.h" "$prefix/include/csv.h"
cp "$src/COPYING.LESSER" "$prefix/lib/libcsv.COPYING.LESSER"
echo "windows-deps: libcsv $version built for Windows in $prefix/lib"
