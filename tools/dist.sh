#!/bin/sh
# dist.sh [OUT [WORK]]: the release archives of the programs, built from the sources here:
#   OUT/NAME-VERSION-linux-x86_64.tar.gz and OUT/NAME-VERSION-windows-x86_64.zip
# (OUT defaults to dist/, WORK, where they are built and staged, to build-dist/). Each holds
# the programs, a user's guide (GUIDE.txt, from packaging/GUIDE.txt.in by tools/guide.py),
# LICENSE, the example data, a script that runs the example, PROJ's database (proj.db, which
# tfactor finds beside itself) and the licences of what is linked into the programs. PROJ,
# SQLite and libzip are built statically from Debian's sources by tools/windows-deps.sh, for
# Windows in build-windows/deps and for Linux in build-dist-deps. The version is the
# project() version of CMakeLists.txt. The same commit gives the same bytes: file times are
# the commit's time (SOURCE_DATE_EPOCH when set), entries are sorted, owners are 0, build
# paths are mapped to "." and the Windows linker writes no time stamp.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/dist}
work=${2:-$top/build-dist}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
name=tfactor
programs="quendira toribald velmoran tfactor"  # the programs of the archives
# What each build links into the programs, as "Debian package|what it is: its licence".
lic_linux="libstdc++6|the GCC C++ library and GCC's support library: GPL-3 with the GCC Runtime Library Exception
libcsv-dev|libcsv, tfactor's CSV parser: LGPL-2.1 or later
libutf8proc-dev|utf8proc, tfactor's Unicode normalisation of names: MIT
libgcrypt20-dev|libgcrypt, tfactor's SHA-256: LGPL-2.1 or later
libgpg-error-dev|libgpg-error, which libgcrypt needs: LGPL-2.1 or later
libcli11-dev|CLI11, tfactor's command line parser: BSD-3-Clause
nlohmann-json3-dev|nlohmann-json, for tfactor's run.json and inside PROJ: MIT
libproj-dev|PROJ, tfactor prepare's projections, built from this source: MIT
proj-data|proj.db, PROJ's database of coordinate systems: MIT and the EPSG dataset's terms
libsqlite3-dev|SQLite, which PROJ reads proj.db with, built from this source: public domain
libzip-dev|libzip, tfactor prepare's reader of zipped downloads, built from this source: BSD-3-Clause
zlib1g-dev|zlib, which libzip inflates with: Zlib"
lic_windows="gcc-mingw-w64-base|the GCC C++ library and GCC's support library: GPL-3 with the GCC Runtime Library Exception
mingw-w64-common|the mingw-w64 start-up code, C runtime support and winpthreads: public domain, ZPL-2.1, MIT-style
libcsv-dev|libcsv, tfactor's CSV parser, built for Windows from this source: LGPL-2.1 or later
libutf8proc-dev|utf8proc, tfactor's Unicode normalisation of names, built for Windows from this source: MIT
libgcrypt-mingw-w64-dev|libgcrypt, tfactor's SHA-256: LGPL-2.1 or later
libgpg-error-mingw-w64-dev|libgpg-error, which libgcrypt needs: LGPL-2.1 or later
libcli11-dev|CLI11, tfactor's command line parser: BSD-3-Clause
nlohmann-json3-dev|nlohmann-json, for tfactor's run.json and inside PROJ: MIT
libproj-dev|PROJ, tfactor prepare's projections, built for Windows from this source: MIT
proj-data|proj.db, PROJ's database of coordinate systems: MIT and the EPSG dataset's terms
libsqlite3-dev|SQLite, which PROJ reads proj.db with, built for Windows from this source: public domain
libzip-dev|libzip, tfactor prepare's reader of zipped downloads, built for Windows from this source: BSD-3-Clause
libz-mingw-w64-dev|zlib, which libzip inflates with: Zlib"
boost=$(ls -d /usr/share/doc/libboost[0-9]*-dev 2>/dev/null | head -n 1)

mkdir -p "$out" "$work"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
    { echo "dist: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
# The builds see the sources through a link of a path without blanks, whose paths are mapped
# to "." (the flag that maps them cannot hold a blank); the build folders too, when they are
# in the sources. The link's name is the same for every run from this folder, as the build
# folders' caches want.
src=${TMPDIR:-/tmp}/chain-dist-$(printf '%s' "$top" | sha256sum | cut -c1-16)
ln -sfn "$top" "$src"
map="-ffile-prefix-map=$src=."
case $work in
  "$top"/*) bwork=$src/${work#"$top"/} ;;
  *) bwork=$work ;;
esac
deps_linux=$top/build-dist-deps
JOBS=$jobs sh "$top/tools/windows-deps.sh" "$deps_linux" linux

# The builds, without tests, side by side (each is held up by a few large sources). Linux:
# the C++ and GCC libraries and every other library linked in, so that the programs need
# only the C library of the system; PROJ and libzip are those of build-dist-deps.
linux() {
  cmake -S "$src" -B "$bwork/linux" -DCMAKE_BUILD_TYPE=Release -DCHAIN_TESTS=OFF \
    -DCHAIN_STATIC_LIBS=ON -DPROJ_DIR="$deps_linux/share/cmake/PROJ" \
    -Dlibzip_DIR="$deps_linux/share/cmake/libzip" -DCMAKE_CXX_FLAGS="$map" \
    -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" &&
    cmake --build "$bwork/linux" -j "$jobs" --target $programs
}
windows() {
  cmake -S "$src" -B "$bwork/windows" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$src/cmake/mingw-w64-x86_64.cmake" \
    -DCHAIN_WINDOWS_DEPS="$top/build-windows/deps" -DCMAKE_CXX_FLAGS="$map" &&
    cmake --build "$bwork/windows" -j "$jobs" --target $programs
}
linux >"$work/linux.log" 2>&1 &
lpid=$!
windows >"$work/windows.log" 2>&1 &
wpid=$!
for b in "$lpid linux" "$wpid windows"; do
  wait "${b% *}" || { cat "$work/${b#* }.log" >&2; echo "dist: the ${b#* } build failed" >&2; exit 1; }
done
version=$(cat "$work/linux/version.txt")

# stage DIR PLATFORM: the files of one archive in DIR.
stage() {
  d=$1
  rm -rf "$d"
  mkdir -p "$d/examples" "$d/licenses"
  cp "$top/LICENSE" "$d/"
  python3 "$top/tools/guide.py" "$2" "$version" "$(basename "$d")" "$d/GUIDE.txt"
  for f in README.md locations.txt training.txt occurrences.txt locations.csv training.csv \
    occurrences.csv records.tsv; do
    cp "$top/examples/$f" "$d/examples/"
  done
  cp /usr/share/proj/proj.db "$d/proj.db"
  if [ "$2" = linux ]; then
    for p in $programs; do
      strip -o "$d/$p" "$work/linux/bin/$p"
    done
    cp "$top/packaging/run-example.sh" "$d/"
    lic=$lic_linux
  else
    for p in $programs; do
      x86_64-w64-mingw32-strip -o "$d/$p.exe" "$work/windows/bin/$p.exe"
    done
    cp "$top/packaging/run-example.bat" "$d/"
    lic=$lic_windows
  fi
  # The licences, and a list of them with the package versions.
  {
    cat "$top/packaging/licenses.txt"
    echo
    echo "$lic" | while IFS='|' read -r pkg what; do
      cp "/usr/share/doc/$pkg/copyright" "$d/licenses/$pkg.txt"
      printf '  %s (%s %s)\n      %s\n' "$pkg.txt" "$pkg" "$(dpkg-query -W -f='${Version}' "$pkg")" "$what"
    done
    # Boost's licence only (its copyright file lists every licence of all of Boost).
    awk '/^License: BSL-1.0$/ {on = 1; next} on && /^ / {print; n++; next} on {if (n) exit; on = 0}' \
      "$boost/copyright" |
      sed 's/^ //; s/^\.$//' >"$d/licenses/boost.txt"
    printf '  boost.txt (%s %s)\n      %s\n' "$(basename "$boost")" \
      "$(dpkg-query -W -f='${Version}' "$(basename "$boost")")" \
      "Boost.Math, tfactor's t and normal distributions (headers only): BSL-1.0"
    cp /usr/share/common-licenses/LGPL-2.1 "$d/licenses/LGPL-2.1.txt"
  } >"$d/licenses/README.txt"
  find "$d" -type d -exec chmod 755 {} +
  find "$d" -type f -exec chmod 644 {} +
  for p in $programs; do
    [ -f "$d/$p" ] && chmod 755 "$d/$p"
    [ -f "$d/$p.exe" ] && chmod 755 "$d/$p.exe"
  done
  chmod 755 "$d"/run-example.*
  find "$d" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

lin=$name-$version-linux-x86_64
win=$name-$version-windows-x86_64
stage "$work/stage/$lin" linux
stage "$work/stage/$win" windows

rm -f "$out/$lin.tar.gz" "$out/$win.zip"
tar -C "$work/stage" --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" \
  --owner=0 --group=0 --numeric-owner -cf - "$lin" | gzip -9n >"$out/$lin.tar.gz"
python3 "$top/tools/zipdir.py" "$out/$win.zip" "$work/stage/$win" "$SOURCE_DATE_EPOCH"
echo "dist: $out/$lin.tar.gz"
echo "dist: $out/$win.zip"
