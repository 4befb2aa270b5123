#!/bin/sh
# windows-deps.sh PREFIX [linux]: the libraries of the Windows build that Debian has no mingw-w64
# package of, in PREFIX/include and PREFIX/lib (the toolchain file searches PREFIX):
# - the header-only libraries (CLI11, Boost, nlohmann-json): links to the installed headers,
#   which serve both builds, and CMake package files for them;
# - libcsv, utf8proc, SQLite, PROJ and libzip: built for Windows as static libraries from Debian's
#   source packages of the versions installed for Linux, with Debian's patches. The sources
#   are fetched with apt-get source through a private copy of the machine's Debian sources
#   with deb-src lines (the machine's own apt set-up stays as it is) and kept in PREFIX/src,
#   so later runs need no network. Only the libraries are built: PROJ without its programs,
#   tests, network (curl) or TIFF grids; SQLite from its one-file form; libzip with zlib
#   (libz-mingw-w64-dev) and none of its tools or other compressions and encryptions.
# - proj.db, PROJ's database, from proj-data (the same version as the library), into
#   PREFIX/share/proj: the Windows programs find it beside themselves.
# libgcrypt, libgpg-error and zlib come from Debian's mingw-w64 packages (need.sh installs
# them). JOBS sets the parallel jobs of the builds.
# With "linux": SQLite, PROJ and libzip alike, static, for the Linux release build (whose
# other libraries are Debian's static ones), and proj.db; nothing else.
set -eu
prefix=$1
system=${2:-windows}
mkdir -p "$prefix/include" "$prefix/lib" "$prefix/src"
prefix=$(cd "$prefix" && pwd)
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ "$system" = windows ]; then
  cc=x86_64-w64-mingw32-gcc-posix
  ar=x86_64-w64-mingw32-ar
  toolchain=-DCMAKE_TOOLCHAIN_FILE=$(cd "$(dirname "$0")/.." && pwd)/cmake/mingw-w64-x86_64.cmake
  zlib=/usr/x86_64-w64-mingw32/lib/libz.a
  zinclude=/usr/x86_64-w64-mingw32/include
  proj_needs="ole32;shell32"   # what PROJ and libzip need of the system
  zip_needs="advapi32"
else
  cc=gcc
  ar=ar
  toolchain=-DCMAKE_POSITION_INDEPENDENT_CODE=ON
  zlib=$(gcc -print-file-name=libz.a)
  zinclude=/usr/include
  proj_needs="pthread;dl;m"
  zip_needs=""
  [ -f "$zlib" ] || { echo "windows-deps: libz.a is missing; run: apt-get install zlib1g-dev" >&2; exit 1; }
fi

if [ "$system" = windows ]; then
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
fi


# fetch PACKAGE SOURCE-PACKAGE: sets src to the unpacked and patched source of the version
# of PACKAGE installed here (fetched once; kept in PREFIX/src).
apt_ready=
fetch() {
  version=$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null) ||
    { echo "windows-deps: $1 is not installed; run: make deps" >&2; exit 1; }
  src=$prefix/src/$2-$version
  [ -f "$src/.unpacked" ] && return 0
  apt=$prefix/src/apt
  pkg=$2
  set -- -o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts" \
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
  if [ -z "$apt_ready" ]; then
    rm -rf "$apt"
    mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$apt/parts"
    # The machine's Debian sources, as source lines.
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -f "$f" ] && sed 's/^Types:.*/Types: deb-src/' "$f" >"$apt/parts/$(basename "$f")"
    done
    [ -f /etc/apt/sources.list ] && sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$apt/sources.list"
    touch "$apt/sources.list"
    apt-get "$@" update >"$apt/update.log" 2>&1 || true
    apt_ready=1
  fi
  get=$prefix/src/get-$pkg
  rm -rf "$get" "$src"
  mkdir -p "$get"
  (cd "$get" && apt-get "$@" source --download-only "$pkg=$version" >"$get/source.log" 2>&1) || {
    echo "windows-deps: could not fetch Debian's source of $pkg $version (see $get/source.log);" >&2
    echo "  it is needed to build $pkg for Windows" >&2
    exit 1
  }
  # dpkg-source unpacks the upstream source and applies Debian's patches.
  (cd "$get" && dpkg-source --no-check -x ./*.dsc "$src" >"$get/unpack.log" 2>&1) ||
    { echo "windows-deps: could not unpack $pkg (see $get/unpack.log)" >&2; exit 1; }
  rm -rf "$get"
  touch "$src/.unpacked"
}

# onefile PACKAGE SOURCE-PACKAGE FILE LIBRARY HEADER FLAGS: a library of one C source file
# of the source package (FILE.c) as PREFIX/lib/LIBRARY.a, with its HEADER (Windows only).
onefile() {
  [ "$system" = windows ] || return 0
  [ -f "$prefix/lib/$4.a" ] && [ -f "$prefix/include/$5" ] && return 0
  fetch "$1" "$2"
  build=$prefix/src/build-$2
  rm -rf "$build"
  mkdir -p "$build"
  $cc -O2 -Wall $6 -c "$src/$3.c" -I"$src" -o "$build/$3.o"
  $ar rcsD "$prefix/lib/$4.a" "$build/$3.o"
  cp "$src/$5" "$prefix/include/$5"
  rm -rf "$build"
  echo "windows-deps: $2 $version built for $system in $prefix/lib"
}
# libcsv; utf8proc (tfactor's NFC names), whose one file includes its data tables.
onefile libcsv-dev libcsv libcsv libcsv csv.h ""
onefile libutf8proc-dev utf8proc utf8proc libutf8proc utf8proc.h -DUTF8PROC_STATIC

# cmakebuild NAME SOURCE TARGET OPTION...: configures SOURCE for Windows in
# PREFIX/src/build-NAME (Release, -O2, static) and builds TARGET alone.
cmakebuild() {
  name=$1 from=$2 target=$3
  shift 3
  build=$prefix/src/build-$name
  rm -rf "$build"
  cmake -S "$from" -B "$build" "$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_FLAGS_RELEASE=-O2 -DCMAKE_CXX_FLAGS_RELEASE=-O2 \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$prefix/src/$name.log" 2>&1 &&
    cmake --build "$build" -j "$jobs" --target "$target" >>"$prefix/src/$name.log" 2>&1 ||
    { tail -n 30 "$prefix/src/$name.log" >&2; echo "windows-deps: the $system build of $name failed" >&2; exit 1; }
}

# SQLite: its one-file form (sqlite3.c) made from the source tree with its own tools
# (tclsh and the machine's C compiler), then compiled for Windows.
if [ ! -f "$prefix/lib/libsqlite3.a" ]; then
  fetch libsqlite3-dev sqlite3
  build=$prefix/src/build-sqlite3
  rm -rf "$build"
  mkdir -p "$build"
  (cd "$build" && "$src/configure" --disable-tcl >configure.log 2>&1 && make sqlite3.c >make.log 2>&1) ||
    { echo "windows-deps: could not make sqlite3.c (see $build)" >&2; exit 1; }
  $cc -O2 -DSQLITE_OMIT_LOAD_EXTENSION -c "$build/sqlite3.c" -o "$build/sqlite3.o"
  $ar rcsD "$prefix/lib/libsqlite3.a" "$build/sqlite3.o"
  cp "$build/sqlite3.h" "$prefix/include/sqlite3.h"
  rm -rf "$build"
  echo "windows-deps: SQLite $version built for $system in $prefix/lib"
fi

# libzip, with zlib only.
if [ ! -f "$prefix/lib/libzip.a" ]; then
  fetch libzip-dev libzip
  cmakebuild libzip "$src" zip -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
    -DBUILD_DOC=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=OFF -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DZLIB_LIBRARY="$zlib" -DZLIB_INCLUDE_DIR="$zinclude"
  cp "$src/lib/zip.h" "$build/zipconf.h" "$prefix/include/"
  cp "$src/LICENSE" "$prefix/lib/libzip.LICENSE"
  cp "$build/lib/libzip.a" "$prefix/lib/libzip.a"
  rm -rf "$build"
  echo "windows-deps: libzip $version built for $system in $prefix/lib"
fi

# PROJ: the library alone, on the SQLite above. proj.db is not built here: the one of
# proj-data, of the same version, is copied.
if [ ! -f "$prefix/lib/libproj.a" ]; then
  fetch libproj-dev proj
  cmakebuild proj "$src" proj -DBUILD_TESTING=OFF -DBUILD_APPS=OFF -DENABLE_TIFF=OFF \
    -DENABLE_CURL=OFF -DNLOHMANN_JSON_ORIGIN=internal -DEXE_SQLITE3=unused \
    -DSQLITE3_INCLUDE_DIR="$prefix/include" -DSQLITE3_LIBRARY="$prefix/lib/libsqlite3.a"
  for h in proj.h proj_experimental.h proj_constants.h proj_symbol_rename.h geodesic.h; do
    [ -f "$src/src/$h" ] && cp "$src/src/$h" "$prefix/include/"
  done
  cp "$src/COPYING" "$prefix/lib/proj.COPYING"
  cp "$build/lib/libproj.a" "$prefix/lib/libproj.a"
  rm -rf "$build"
  echo "windows-deps: PROJ $version built for $system in $prefix/lib"
fi
mkdir -p "$prefix/share/proj" "$prefix/share/cmake/PROJ" "$prefix/share/cmake/libzip"
cmp -s /usr/share/proj/proj.db "$prefix/share/proj/proj.db" ||
  cp /usr/share/proj/proj.db "$prefix/share/proj/proj.db"
# Their CMake packages: static libraries with what they need of the system.
cat >"$prefix/share/cmake/PROJ/PROJConfig.cmake" <<EOC
# PROJ for the $system build: the static library of windows-deps.sh, on its SQLite.
if(NOT TARGET PROJ::proj)
  get_filename_component(_p "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(PROJ::proj STATIC IMPORTED)
  set_target_properties(PROJ::proj PROPERTIES
    IMPORTED_LOCATION "\${_p}/lib/libproj.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${_p}/include"
    INTERFACE_COMPILE_DEFINITIONS "PROJ_DLL="
    INTERFACE_LINK_LIBRARIES "\${_p}/lib/libsqlite3.a;$proj_needs")
endif()
EOC
cat >"$prefix/share/cmake/libzip/libzipConfig.cmake" <<EOC
# libzip for the $system build: the static library of windows-deps.sh, with zlib.
if(NOT TARGET libzip::zip)
  get_filename_component(_p "\${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
  add_library(libzip::zip STATIC IMPORTED)
  set_target_properties(libzip::zip PROPERTIES
    IMPORTED_LOCATION "\${_p}/lib/libzip.a"
    INTERFACE_INCLUDE_DIRECTORIES "\${_p}/include"
    INTERFACE_COMPILE_DEFINITIONS "ZIP_STATIC"
    INTERFACE_LINK_LIBRARIES "$zlib;$zip_needs")
endif()
EOC
