#!/usr/bin/env bash
# scripts/package/libraries_linux.sh on small bundles of a program of the build:
#   libraries_test.sh <clean_leads>
# It copies in what the program loads, the program then loads it from there, and a library that is
# nowhere to be had fails the packaging with its name.
set -euo pipefail
program=$(realpath "$1")
script="$(dirname "$0")/../../../scripts/package/libraries_linux.sh"
library=libboost_program_options.so.1.81.0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bundle() {
  local app="$work/$1/Quillmoor.app"
  mkdir -p "$app/Contents/MacOS/bin" "$app/Contents/MacOS/driver"
  cp "$program" "$app/Contents/MacOS/Quillmoor"
  cp "$program" "$app/Contents/MacOS/bin/quillmoor-engine"
  cp "$(type -P true)" "$app/Contents/MacOS/driver/node"
  echo "$app"
}

app=$(bundle whole)
"$script" "$app"
copy="$app/Contents/Frameworks/$library"
[ -e "$copy" ] || { echo "$library was not copied in" >&2; exit 1; }
for file in "$app/Contents/MacOS/Quillmoor" "$app/Contents/MacOS/bin/quillmoor-engine"; do
  loaded=$(env -u LD_LIBRARY_PATH ldd "$file" | awk -v name="$library" '$1 == name { print $3 }')
  [ "$(realpath "$loaded")" = "$(realpath "$copy")" ] ||
    { echo "$file loads $library from $loaded" >&2; exit 1; }
done
env -u LD_LIBRARY_PATH "$app/Contents/MacOS/bin/quillmoor-engine" --help >/dev/null

app=$(bundle missing)
patchelf --add-needed libnot-on-this-computer.so.1 "$app/Contents/MacOS/bin/quillmoor-engine"
if "$script" "$app" 2>"$work/errors"; then
  echo "a program that needs a missing library was packaged" >&2
  exit 1
fi
grep -q 'quillmoor-engine needs libnot-on-this-computer.so.1' "$work/errors" || {
  cat "$work/errors" >&2
  exit 1
}
