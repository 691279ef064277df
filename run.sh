#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmoor.
set -euo pipefail
cd "$(dirname "$0")"

scripts/bootstrap.sh
scripts/build.sh release bundle
echo "The app is not written yet; the tools are in build/release/Quillmoor.app/Contents/MacOS/bin."
