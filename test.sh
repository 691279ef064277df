#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test. Arguments go to CTest, e.g. -L common.
set -euo pipefail
cd "$(dirname "$0")"

scripts/bootstrap.sh test
scripts/build.sh release
ctest --preset release --parallel "$(getconf _NPROCESSORS_ONLN)" "$@"
