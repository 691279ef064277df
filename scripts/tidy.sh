#!/usr/bin/env bash
# Runs clang-tidy (the checks of .clang-tidy) over the project's own sources, with the compile
# commands of the release build: scripts/tidy.sh [files]. Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

tidy=clang-tidy-19
command -v "$tidy" >/dev/null || tidy=clang-tidy
[ -f build/release/compile_commands.json ] || scripts/build.sh release >/dev/null
root="$(pwd)"
if [ $# -eq 0 ]; then
  # Every source of the build that is the project's own, not generated into build/.
  mapfile -t files < <(sed -n 's/^ *"file": "\(.*\)",\?$/\1/p' build/release/compile_commands.json |
    grep -v "^$root/build/" | sort -u)
else
  files=("$@")
fi
jobs="${TIDY_JOBS:-$(getconf _NPROCESSORS_ONLN)}"
# Headers are included through the links of build/<preset>/include/. The build's flags are g++'s;
# clang knows some of them not, and flags libstdc++'s own use of a deprecated function.
printf '%s\0' "${files[@]}" | xargs -0 -n 4 -P "$jobs" "$tidy" -p build/release --quiet \
  --header-filter="^$root/(build/[^/]+/include/[^/]+/)?(app|bench|brindle|common|engine|fuzz|tests|trawl)/" \
  --extra-arg=-Wno-unknown-warning-option --extra-arg=-Wno-deprecated-declarations \
  2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$|^Suppressed|^Use -header-filter' >&2)
