#!/usr/bin/env bash
# Formats the C++ sources; with --check it only reports those that need it.
set -euo pipefail
cd "$(dirname "$0")/.."

options=(-i)
[ "${1:-}" != --check ] || options=(--dry-run --Werror)
find . \( -name build -o -name node_modules -o -name .git \) -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 -n 40 -P 4 clang-format "${options[@]}"
