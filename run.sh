#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmoor; it prints the address it answers on.
# Settings: LEADS_PORT or KD_PORT_BASE for the port, KD_HOME for the data, KD_NO_BROWSER to run
# in the foreground without a browser.
set -euo pipefail
cd "$(dirname "$0")"

scripts/bootstrap.sh
scripts/build.sh release bundle
exec build/release/Quillmoor.app/Contents/MacOS/Quillmoor "$@"
