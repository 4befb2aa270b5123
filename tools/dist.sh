#!/bin/sh
# dist.sh [OUT [WORK]]: the release archives of the programs, built from the sources here:
#   OUT/NAME-VERSION-linux-x86_64.tar.gz and OUT/NAME-VERSION-windows-x86_64.zip
# (OUT defaults to dist/, WORK, where they are built and staged, to build-dist/). Each holds
# the programs, README.md, LICENSE, the example data, a script that runs the example and
# the licences of what is linked into the programs. The version is the project() version of
# CMakeLists.txt. The same commit gives the same bytes: file times are the commit's time
# (SOURCE_DATE_EPOCH when set), entries are sorted, owners are 0, build paths are mapped to
# "." and the Windows linker writes no time stamp.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/dist}
work=${2:-$top/build-dist}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
name=tfactor
# The programs of the archives (tfactor joins here).
programs="quendira toribald velmoran"
# Debian packages whose licences come along, for what each build links into the programs.
lic_linux="libstdc++6"
lic_windows="gcc-mingw-w64-base mingw-w64-common"

mkdir -p "$out" "$work"
out=$(cd "$out" && pwd)
work=$(cd "$work" && pwd)
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git -C "$top" log -1 --format=%ct 2>/dev/null) ||
    { echo "dist: not a git checkout; set SOURCE_DATE_EPOCH" >&2; exit 1; }
fi
export SOURCE_DATE_EPOCH
map="-ffile-prefix-map=$top=."

# The builds, without tests. Linux: the C++ and GCC libraries linked in, so that the
# programs need only the C library of the system.
cmake -S "$top" -B "$work/linux" -DCMAKE_BUILD_TYPE=Release -DCHAIN_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$map" -DCMAKE_EXE_LINKER_FLAGS="-static-libstdc++ -static-libgcc" >/dev/null
# shellcheck disable=SC2086
cmake --build "$work/linux" -j "$jobs" --target $programs >/dev/null
cmake -S "$top" -B "$work/windows" --no-warn-unused-cli -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DCHAIN_WINDOWS_DEPS="$top/build-windows/deps" -DCMAKE_CXX_FLAGS="$map" >/dev/null
# shellcheck disable=SC2086
cmake --build "$work/windows" -j "$jobs" --target $programs >/dev/null
version=$(cat "$work/linux/version.txt")

# stage DIR PLATFORM: the files of one archive in DIR.
stage() {
  d=$1
  rm -rf "$d"
  mkdir -p "$d/examples" "$d/licenses"
  cp "$top/README.md" "$top/LICENSE" "$d/"
  cp "$top/examples/README.md" "$top/examples/locations.txt" "$top/examples/training.txt" \
    "$top/examples/occurrences.txt" "$d/examples/"
  cp "$top/packaging/licenses.txt" "$d/licenses/README.txt"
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
  for pkg in $lic; do
    cp "/usr/share/doc/$pkg/copyright" "$d/licenses/$pkg.txt"
  done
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
