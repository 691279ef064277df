#!/usr/bin/env bash
# scripts/package/libraries_macos.sh with Apple's tools played by small stand-ins:
#   libraries_macos_test.sh
# On a bundle whose app carries the same run path twice, as a universal build or a repeated link
# flag leaves it: install_name_tool deletes every copy of a run path at once and fails when asked
# for one that is gone, so each must be asked for once. And programs built for Apple silicon alone
# are refused, since the bundle's Node.js is Intel's.
set -euo pipefail
script="$(cd "$(dirname "$0")/../../../scripts/package" && pwd)/libraries_macos.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tools"

# Every file names libSystem only; the app carries /opt/homebrew/lib twice.
cat >"$work/tools/otool" <<'TOOL'
#!/usr/bin/env bash
file=${*: -1}
echo "$file:"
case "$1" in
  -L) printf '\t/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1.0.0)\n' ;;
  -l)
    for path in $(cat "$file.rpaths" 2>/dev/null); do
      printf 'Load command 9\n          cmd LC_RPATH\n      cmdsize 32\n'
      printf '         path %s (offset 12)\n' "$path"
    done
    ;;
esac
TOOL
cat >"$work/tools/install_name_tool" <<'TOOL'
#!/usr/bin/env bash
file=${*: -1}
case "$1" in
  -delete_rpath)
    grep -qxF "$2" "$file.rpaths" 2>/dev/null ||
      { echo "no LC_RPATH load command with path: $2 found in: $file" >&2; exit 1; }
    grep -vxF "$2" "$file.rpaths" >"$file.left" || true
    mv "$file.left" "$file.rpaths"
    ;;
  -add_rpath) echo "$2" >>"$file.rpaths" ;;
esac
TOOL
printf '#!/bin/sh\n' >"$work/tools/codesign"
# The architectures of a file: those in <file>.archs, else Intel's.
# shellcheck disable=SC2016
printf '#!/bin/sh\ncat "$2.archs" 2>/dev/null || echo x86_64\n' >"$work/tools/lipo"
chmod +x "$work/tools"/*

app="$work/Quillmoor.app"
mkdir -p "$app/Contents/MacOS/bin" "$app/Contents/MacOS/driver"
touch "$app/Contents/MacOS/Quillmoor" "$app/Contents/MacOS/bin/quillmoor-engine" \
  "$app/Contents/MacOS/driver/node"
printf '/opt/homebrew/lib\n/opt/homebrew/lib\n' >"$app/Contents/MacOS/Quillmoor.rpaths"

PATH="$work/tools:$PATH" "$script" "$app"
# shellcheck disable=SC2016
[ "$(cat "$app/Contents/MacOS/Quillmoor.rpaths")" = '@executable_path/../Frameworks' ] || {
  echo "the app's run paths: $(cat "$app/Contents/MacOS/Quillmoor.rpaths")" >&2
  exit 1
}

# Built for Apple silicon alone.
echo arm64 >"$app/Contents/MacOS/bin/quillmoor-engine.archs"
if PATH="$work/tools:$PATH" "$script" "$app" 2>"$work/errors"; then
  echo "programs built for arm64 alone were packaged with an x86_64 Node.js" >&2
  exit 1
fi
grep -q 'quillmoor-engine is not built for x86_64' "$work/errors" || {
  cat "$work/errors" >&2
  exit 1
}
