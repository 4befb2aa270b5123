# wine-env.sh, sourced with wine_home set to the folder to work in: a fresh Wine prefix in
# $wine_home/wineprefix and one Wine server for the whole run (each program then starts
# fast), ended when the sourcing script exits. Sets wine to the loader to run programs with.
#   wine_home=build-windows; . tools/wine-env.sh
wine=/usr/lib/wine/wine64
server=/usr/lib/wine/wineserver64
[ -x "$wine" ] || { echo "wine: $wine is missing; run: sh tools/need.sh wine64" >&2; exit 1; }
wine_home=$(mkdir -p "$wine_home" && cd "$wine_home" && pwd)
# A Latin-1 locale of its own (no system locale is touched): Wine then takes code page 1252
# as the ANSI code page and Latin-1 for the Linux side of file names, so that the bytes of a
# name typed (128 to 255 among them) are the bytes of the file's name on disk, as the tests
# state them. Under a UTF-8 locale Wine would store such a name in UTF-8.
if [ ! -d "$wine_home/locale/en_US.ISO-8859-1" ]; then
  mkdir -p "$wine_home/locale"
  localedef -i en_US -f ISO-8859-1 "$wine_home/locale/en_US.ISO-8859-1"
fi
export LOCPATH="$wine_home/locale" LANG=en_US.ISO-8859-1 LC_ALL=en_US.ISO-8859-1
export WINEPREFIX="$wine_home/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export CHAIN_WINE="$wine"
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
trap '"$server" -k 2>/dev/null || true' EXIT
"$server" -p
"$wine" wineboot -i >/dev/null 2>&1
