#!/usr/bin/env bash
# The main job: installs what is missing, builds the suite, starts the bundled
# recording-server simulator with its "demo_ai" scenario (the four cameras of
# "demo", with an AI service whose detections the Entrance tile draws) on
# loopback, and runs the client in its window. Without a display the client
# runs under Xvfb with Mesa's software OpenGL. ORV_DEMO_SECONDS=<n> stops the
# client after n seconds with SIGTERM, which the client turns into an ordinary
# quit (full shutdown order); so does a SIGTERM or SIGINT sent to this script.
# The simulator stops with the client, and the script ends with the client's
# exit status.
#
# The client signs in as the demo server's "admin" with a session this script
# obtains from the simulator, handed over in a launch-URL file readable only
# by the user (the client reads and deletes it); no password or session id
# appears on a command line. ORV_DEMO_SKIP_BUILD=1 runs an existing build as
# it is (the end-to-end test does).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${ORV_DEMO_SKIP_BUILD:-0}" != 1 ]; then
  ./scripts/setup-deps.sh
  ./scripts/build.sh
fi
BUILD_DIR=${ORV_BUILD_DIR:-build}
CLIENT="$BUILD_DIR/bin/OrvProClient"

# The simulator prints one READY line with its ports and the CA file of its
# test certificate authority; the client is pointed at that CA.
SIM_STATE=$(mktemp -d -t orvsim-demo.XXXXXX)
SIM_LOG="$SIM_STATE/simulator.log"
# With the speech engine bundle unpacked (scripts/setup-deps.sh), the
# simulator's model server offers it and the test models, so the Entrance's
# talking camera can show its voice badge, subtitles and audio alerts.
SIM_ARGS=(--scenario demo_ai --state-dir "$SIM_STATE")
SPEECH_ENGINE_DIR=${ORV_SPEECH_ENGINE_DIR:-.deps/speech-engine}/sherpa-onnx-linux-x64-2.0.3
# Plain HTTP on loopback: the client trusts only the system's authorities,
# not the simulator's test one; it still pins the engine's libraries.
[ -f "$SPEECH_ENGINE_DIR/libsherpa-onnx-c-api.so" ] &&
  SIM_ARGS+=(--model-server --model-server-plain --model-server-engine "$SPEECH_ENGINE_DIR")
/usr/bin/env python3 simulator/orvsim.py "${SIM_ARGS[@]}" >"$SIM_LOG" 2>&1 &
SIM_PID=$!
cleanup() {
  kill -TERM "$SIM_PID" 2>/dev/null || true
  wait "$SIM_PID" 2>/dev/null || true
  rm -rf "$SIM_STATE"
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
SIM_HTTP=$(sed -n 's/^SIMULATOR READY {"http": *\([0-9]*\).*/\1/p' "$SIM_LOG" | head -n1)

# The client's model manager reads its server from the app.ini beside the
# program. The checkout's build stays untouched: the client runs from a folder
# of the demo's own (a copy of the program, links to everything beside it),
# whose app.ini names the model server.
MODEL_BASE=$(sed -n 's/^SIMULATOR READY .*"model_server": *{[^}]*"base": *"\([^"]*\)".*/\1/p' "$SIM_LOG" | head -n1)
DEMO_BIN="$SIM_STATE/bin"
# A temporary folder mounted noexec could not run the copy: the build's own
# program runs then, and the model server's address is left to the operator.
if [ -n "$MODEL_BASE" ] && findmnt -no OPTIONS --target "$SIM_STATE" 2>/dev/null | grep -qw noexec; then
  echo "demo: $SIM_STATE is mounted noexec; put [Speech] modelBaseUrl=$MODEL_BASE in an app.ini beside the program to use the speech models" >&2
  MODEL_BASE=
fi
if [ -n "$MODEL_BASE" ]; then
  mkdir -p "$DEMO_BIN"
  for entry in "$(cd "$BUILD_DIR/bin" && pwd)"/*; do
    case "$(basename "$entry")" in
      OrvProClient | app.ini) ;;
      *) ln -s "$entry" "$DEMO_BIN/" ;;
    esac
  done
  cp "$CLIENT" "$DEMO_BIN/OrvProClient"
  [ -f "$BUILD_DIR/bin/app.ini" ] && cp "$BUILD_DIR/bin/app.ini" "$DEMO_BIN/app.ini"
  printf '\n[Speech]\nmodelBaseUrl=%s\n' "$MODEL_BASE" >>"$DEMO_BIN/app.ini"
  CLIENT="$DEMO_BIN/OrvProClient"
  echo "demo: speech models at $MODEL_BASE (Settings, Experimental Features: download the engine and models)"
fi

# A session of the demo user; the Base64 password travels in the request
# body, and the program reading it comes on standard input, so neither is on a
# command line.
SID=$(SIM_HTTP="$SIM_HTTP" /usr/bin/env python3 - <<'PY'
import base64, os, re, urllib.request
body = ("user=admin&serviceKey=1&pwd=" + base64.b64encode(b"admin").decode()).encode()
url = f"http://127.0.0.1:{os.environ['SIM_HTTP']}/cgi-bin/authLogin.cgi"
with urllib.request.urlopen(urllib.request.Request(url, data=body), timeout=20) as reply:
    found = re.search(r"<authSid><!\[CDATA\[([^\]]*)\]\]>", reply.read().decode())
print(found.group(1) if found else "")
PY
)
[ -n "$SID" ] || { cat "$SIM_LOG"; echo "could not sign in to the simulator" >&2; exit 1; }
LAUNCH_FILE="$SIM_STATE/launch.url"
(umask 077; printf 'orvpro://admin:%s@127.0.0.1:%s' "$SID" "$SIM_HTTP" >"$LAUNCH_FILE")
unset SID

# Runs the client; with ORV_DEMO_SECONDS it is ended with SIGTERM after that
# many seconds, and the script ends as soon as the client does, whichever
# comes first (an early end stops the timer, and with it the simulator).
run_client() {
  "$@" &
  local pid=$!
  trap 'kill -TERM "$pid" 2>/dev/null || true' TERM INT
  if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
    sleep "$ORV_DEMO_SECONDS" &
    local timer=$!
    # Returns when either ends (or a signal arrives).
    wait -n "$pid" "$timer" 2>/dev/null || true
    if kill -0 "$pid" 2>/dev/null; then
      kill -0 "$timer" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
    fi
    kill "$timer" 2>/dev/null || true
    wait "$timer" 2>/dev/null || true
  fi
  # A signal interrupts wait; wait again for the client's own status.
  local status=0
  wait "$pid" || status=$?
  while kill -0 "$pid" 2>/dev/null; do
    status=0
    wait "$pid" || status=$?
  done
  return "$status"
}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
  # The OpenStreetMap e-map's page draws with WebGL, which Chromium refuses
  # Mesa's software renderer unless told otherwise.
  export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---ignore-gpu-blocklist}"
  # xvfb-run forwards no signal to its child; run the client inside it and
  # signal the client itself. No server reset: the client's start-up probe of
  # the screens is a first X client that disconnects.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" bash -c '
    "$0" "${@}" & pid=$!
    if [ -n "${ORV_DEMO_SECONDS:-}" ]; then
      sleep "$ORV_DEMO_SECONDS" & timer=$!
      wait -n "$pid" "$timer" 2>/dev/null || true
      kill -0 "$timer" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || true
      kill "$timer" 2>/dev/null || true
    fi
    wait "$pid"' "$CLIENT" -launchurl-file="$LAUNCH_FILE" "$@"
else
  run_client "$CLIENT" -launchurl-file="$LAUNCH_FILE" "$@"
fi
