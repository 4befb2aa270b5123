#!/bin/sh
# need.sh PACKAGE...: makes sure the named Debian packages are installed. Missing ones are
# installed with apt-get when running as root; otherwise the script fails and names the one
# command that installs them.
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing Debian packages:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends $missing >/dev/null 2>&1 ||
    { apt-get update >/dev/null 2>&1 && apt-get install -y --no-install-recommends $missing >/dev/null; } ||
    { echo "need.sh: could not install:$missing" >&2; exit 1; }
  exit 0
fi
echo "Missing Debian packages; install them with: sudo apt-get install$missing" >&2
exit 1
