#!/usr/bin/env bash
# Configures and builds: scripts/build.sh <preset> [target...]
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "$(uname)" = Darwin ]; then
  # Homebrew keeps these out of the default search path.
  for formula in icu4c libarchive libpq; do
    export CMAKE_PREFIX_PATH="$(brew --prefix "$formula"):${CMAKE_PREFIX_PATH:-}"
  done
fi

cmake --preset "$1" --log-level=WARNING >/dev/null
preset=$1
shift
cmake --build --preset "$preset" --target "${@:-all}"
