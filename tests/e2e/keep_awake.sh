#!/bin/sh
# Stands in for macOS's keep-awake command (caffeinate) where it is missing: runs the command
# after its options as its own child, and ends on the terminate signal without waiting for that
# child, as caffeinate does.
while [ "${1#-}" != "$1" ]; do shift; done
"$@" &
child=$!
trap 'exit 143' TERM
wait "$child"
