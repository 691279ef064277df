#!/usr/bin/env bash
# Installs what is missing, builds, and starts Quillmoor; it prints the address it answers on.
# Settings: LEADS_PORT or KD_PORT_BASE for the port, KD_HOME for the data, KD_NO_BROWSER to run
# in the foreground without a browser.
#
#   ./run.sh --demo   tries the whole road with no internet: a made-up Maps and a made-up number
#                     service on this computer, and the real app on a throw-away home pointed at
#                     them. Ctrl+C ends all three and removes the home.
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" != "--demo" ]; then
  scripts/bootstrap.sh
  scripts/build.sh release bundle
  exec build/release/Quillmoor.app/Contents/MacOS/Quillmoor "$@"
fi

scripts/bootstrap.sh
scripts/build.sh release bundle demo_number_service

demo=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-demo.XXXXXX")
pids=()
finish() {
  trap - INT TERM EXIT
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$demo"
  echo "Demo ended; its made-up data is gone."
}
trap finish INT TERM EXIT

# Starts a program in the background and reads the address from its first line.
start() {
  local log=$1 pattern=$2
  shift 2
  "$@" >"$log" 2>&1 &
  pids+=($!)
  for _ in $(seq 200); do
    if address=$(grep -o -m1 "$pattern" "$log"); then return 0; fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 0.1
  done
  echo "could not start: $*" >&2
  cat "$log" >&2
  exit 1
}

start "$demo/maps.log" 'http://127\.0\.0\.1:[0-9]*' node tests/standins/maps/server.mjs --port 0
maps=$address
start "$demo/numbers.log" 'http://127\.0\.0\.1:[0-9/a-z]*' build/release/tests/demo/demo_number_service
numbers=$address

mkdir -p "$demo/home"
port=${LEADS_PORT:-$(node -e 'const s = require("net").createServer();
  s.listen(0, "127.0.0.1", () => { console.log(s.address().port); s.close(); });')}
app=http://127.0.0.1:$port
KD_HOME="$demo/home" LEADS_PORT="$port" KD_NO_BROWSER=1 KD_FAKE_ONLINE=1 \
  QM_MAPS_URL="$maps" QM_SERVICE_URL="$numbers" \
  build/release/Quillmoor.app/Contents/MacOS/Quillmoor >"$demo/app.log" 2>&1 &
pids+=($!)
node -e 'const end = Date.now() + 20000;
  (async function poll() {
    try { if ((await fetch(process.argv[1] + "/api/about")).ok) return; } catch {}
    if (Date.now() > end) process.exit(1);
    setTimeout(poll, 100);
  })();' "$app" || { echo "Quillmoor did not start:" >&2; cat "$demo/app.log" >&2; exit 1; }

cat <<EOF

  Quillmoor demo: $app

  Every business, phone number and line type in this demo is made up. Maps and the number
  service are stand-ins running on this computer; nothing leaves it. Press Ctrl+C to end.

EOF
if command -v open >/dev/null && [ "$(uname)" = Darwin ]; then
  open "$app" || true
elif command -v xdg-open >/dev/null && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  xdg-open "$app" >/dev/null 2>&1 || true
fi
wait "${pids[2]}"
