#!/usr/bin/env bash
# Makes the bare computer on which the package is tried: Debian 12 as `debootstrap --variant=minbase`
# leaves it, with the chromium package and nothing else. make_tree.sh <folder>
#
# A tree that exists is complete: it is made beside its place and renamed there whole, so a run
# that is cut short leaves only a folder that the next run removes. Runs that start together take
# turns on a lock file beside the tree. Needs root, for debootstrap and chroot.
set -euo pipefail
tree=${1:?usage: make_tree.sh <folder>}
[ -d "$tree" ] && exit 0

fail() {
  echo "cannot make the bare Debian tree in $tree: $*" >&2
  exit 1
}
[ "$(id -u)" -eq 0 ] || fail "it needs root (debootstrap and chroot); run the test as root"
command -v debootstrap >/dev/null || fail "debootstrap is missing: run scripts/bootstrap.sh test"

mkdir -p "$(dirname "$tree")"
exec 9>"$tree.lock"
flock 9
[ -d "$tree" ] && exit 0
rm -rf "$tree".making.*
making=$(mktemp -d "$tree.making.XXXXXX")

started=$(date +%s)
debootstrap --variant=minbase bookworm "$making" >"$making.log" 2>&1 ||
  { tail -20 "$making.log" >&2; fail "debootstrap failed"; }
# The same archives as this machine's, security updates included: the browser comes from there.
cp /etc/resolv.conf "$making/etc/resolv.conf"
if [ -d /etc/apt/sources.list.d ]; then
  cp /etc/apt/sources.list.d/*.sources "$making/etc/apt/sources.list.d/" 2>/dev/null || true
fi
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$making/etc/apt/sources.list"
# In a mount namespace of its own, so that a run cut short leaves nothing mounted in the half tree
# that the next run removes. The inner shell expands its own arguments.
# shellcheck disable=SC2016
unshare --mount --propagation private /bin/sh -c '
  mount -t proc proc "$1/proc" &&
    chroot "$1" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
      sh -c "apt-get update -qq && apt-get install -y -qq --no-install-recommends chromium && apt-get clean"
' sh "$making" >>"$making.log" 2>&1 || { tail -20 "$making.log" >&2; fail "installing chromium failed"; }
rm -rf "$making"/var/lib/apt/lists/*

# The browser reaches this computer only: everything else goes to a proxy that is not there
# (loopback never goes through a proxy). The launcher splits its flags at blanks, so no rule
# with a blank can be given. The variable is the launcher's, expanded there.
# shellcheck disable=SC2016
echo 'CHROMIUM_FLAGS="$CHROMIUM_FLAGS --proxy-server=http://127.0.0.1:9"' \
  >"$making/etc/chromium.d/loopback-only"
rm -f "$making.log"
# mktemp made it for root alone; the tree's root folder is everyone's.
chmod 755 "$making"
mv "$making" "$tree"
echo "made the bare Debian tree $tree in $(($(date +%s) - started)) s" >&2
