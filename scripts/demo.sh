#!/usr/bin/env bash
# The main job: installs what is missing, builds the suite and runs the client
# in its window. Without a display it runs under Xvfb with Mesa's software
# OpenGL. ORV_DEMO_SECONDS=<n> stops the client after n seconds with SIGTERM,
# which the client turns into an ordinary quit (full shutdown order).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
./scripts/build.sh
BUILD_DIR=${ORV_BUILD_DIR:-build}
CLIENT="$BUILD_DIR/bin/OrvProClient"

run_client() {
  if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
    "$@" &
    local pid=$!
    sleep "$ORV_DEMO_SECONDS"
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid"
  else
    exec "$@"
  fi
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
  # xvfb-run forwards no signal to its child; run the client inside it and
  # signal the client itself.
  if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
      "$0" "${@}" & pid=$!
      sleep "$ORV_DEMO_SECONDS"; kill -TERM "$pid" 2>/dev/null || true; wait "$pid"' "$CLIENT" "$@"
  fi
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$CLIENT" "$@"
fi
run_client "$CLIENT" "$@"
