#!/usr/bin/env bash
# The main job: installs what is missing, builds the suite, starts the bundled
# recording-server simulator with its "demo" scenario (four cameras) on
# loopback, and runs the client in its window. Without a display the client
# runs under Xvfb with Mesa's software OpenGL. ORV_DEMO_SECONDS=<n> stops the
# client after n seconds with SIGTERM, which the client turns into an ordinary
# quit (full shutdown order). The simulator stops with the client.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
./scripts/build.sh
BUILD_DIR=${ORV_BUILD_DIR:-build}
CLIENT="$BUILD_DIR/bin/OrvProClient"

# The simulator prints one READY line with its ports and the CA file of its
# test certificate authority; the client is pointed at that CA.
SIM_STATE=$(mktemp -d -t orvsim-demo.XXXXXX)
SIM_LOG="$SIM_STATE/simulator.log"
/usr/bin/env python3 simulator/orvsim.py --scenario demo --state-dir "$SIM_STATE" >"$SIM_LOG" 2>&1 &
SIM_PID=$!
cleanup() {
  kill -TERM "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 1 200); do
  grep -q '^SIMULATOR READY' "$SIM_LOG" 2>/dev/null && break
  kill -0 "$SIM_PID" 2>/dev/null || { cat "$SIM_LOG"; echo "simulator failed to start" >&2; exit 1; }
  sleep 0.1
done
grep '^SIMULATOR READY' "$SIM_LOG" || { cat "$SIM_LOG"; echo "simulator did not become ready" >&2; exit 1; }
SIM_CA=$(sed -n 's/^SIMULATOR READY .*"ca": *"\([^"]*\)".*/\1/p' "$SIM_LOG" | head -n1)
[ -n "$SIM_CA" ] && export SSL_CERT_FILE="$SIM_CA"

run_client() {
  "$@" &
  local pid=$!
  if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
    sleep "$ORV_DEMO_SECONDS"
    kill -TERM "$pid" 2>/dev/null || true
  fi
  wait "$pid"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
  # xvfb-run forwards no signal to its child; run the client inside it and
  # signal the client itself.
  xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$0" "${@}" & pid=$!
    if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
      sleep "$ORV_DEMO_SECONDS"; kill -TERM "$pid" 2>/dev/null || true
    fi
    wait "$pid"' "$CLIENT" "$@"
else
  run_client "$CLIENT" "$@"
fi
