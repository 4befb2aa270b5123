#!/bin/sh
# need.sh PACKAGE...: makes sure the named Debian packages are installed. Missing ones are
# installed with apt-get when running as root; otherwise the script fails and names the one
# command that installs them. Another process holding the package manager's lock is waited
# for (up to NEED_LOCK_WAIT seconds, default 600) instead of failing at once.
missing=""
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" = 0 ]; then
  echo "Installing Debian packages:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  wait=${NEED_LOCK_WAIT:-600}
  lock="-o DPkg::Lock::Timeout=$wait"
  # apt-get update takes the lists lock, which the timeout above does not cover: retry.
  update() {
    t=0
    until apt-get $lock update >/dev/null 2>&1; do
      t=$((t + 5)); [ "$t" -ge "$wait" ] && return 1; sleep 5
    done
  }
  apt-get $lock install -y --no-install-recommends $missing >/dev/null 2>&1 ||
    { update && apt-get $lock install -y --no-install-recommends $missing >/dev/null; } ||
    { echo "need.sh: could not install:$missing" >&2; exit 1; }
  exit 0
fi
echo "Missing Debian packages; install them with: sudo apt-get install$missing" >&2
exit 1
