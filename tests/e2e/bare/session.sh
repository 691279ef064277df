#!/usr/bin/env bash
# Starts the unpacked app inside the bare tree as its user starts it, and keeps the tree ready for
# it until standard input closes (or a terminate signal comes); then ends every process left in
# the tree and unmounts what it mounted:
#   unshare --mount session.sh <tree> <home in the tree> <program in the tree> [NAME=value...]
# The app gets only the NAME=value settings, a HOME and the system's PATH. The launcher's output
# goes to this script's, followed by "launcher: <exit status>". Run it in a mount namespace of its
# own, so that nothing it mounts is seen outside, even when it is killed.
set -euo pipefail
tree=$(realpath "$1")
home=$2
program=$3
shift 3

mounted=()
finish() {
  trap - EXIT TERM INT
  # The app's server and the engines and browsers that it started all have the tree as root.
  local link pid left
  for _ in $(seq 100); do
    left=0
    for link in /proc/[0-9]*/root; do
      [ "$(readlink "$link" 2>/dev/null)" = "$tree" ] || continue
      pid=${link#/proc/}
      pid=${pid%/root}
      kill -TERM "$pid" 2>/dev/null && left=1
    done
    [ "$left" -eq 0 ] && break
    sleep 0.1
  done
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$tree" ] || continue
    pid=${link#/proc/}
    kill -KILL "${pid%/root}" 2>/dev/null || true
  done
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[$i]}" 2>/dev/null || true
  done
}
trap finish EXIT
trap 'exit 143' TERM INT

# Chromium needs these.
mount -t proc proc "$tree/proc" && mounted+=("$tree/proc")
mount --rbind /sys "$tree/sys" && mounted+=("$tree/sys")
mount --rbind /dev "$tree/dev" && mounted+=("$tree/dev")

set +e
chroot --userspec=1000:1000 "$tree" /usr/bin/env -i HOME="$home" PATH=/usr/bin:/bin "$@" "$program"
echo "launcher: $?"
set -e
# Until the test is done with the app.
while read -r _; do :; done
