#!/usr/bin/env bash
# Installs every Debian package the build, the demo and the tests need.
# Then fetches llama.cpp (scripts/fetch-llama.sh). Idempotent: when
# everything is already present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git ca-certificates
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-websockets-dev qt6-svg-dev qt6-multimedia-dev qt6-webengine-dev qt6-5compat-dev
  qt6-tools-dev qt6-tools-dev-tools libqt6opengl6-dev libqt6sql6-sqlite libgl-dev libglx-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-window
  qml6-module-qtquick-layouts qml6-module-qtquick-templates qml6-module-qtquick-dialogs
  qml6-module-qtqml-workerscript qml6-module-qtquick-shapes qml6-module-qtqml-models
  qml6-module-qt5compat-graphicaleffects qml6-module-qtwebengine qml6-module-qtwebchannel qml6-module-qtmultimedia
  qml6-module-qtqml-xmllistmodel qml6-module-qttest qml6-module-qtwebsockets
  qml6-module-qtqml qml6-module-qt-labs-settings qml6-module-qt-labs-platform qml6-module-qtcharts

  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libavfilter-dev ffmpeg
  libboost1.81-dev libboost-system1.81-dev libboost-filesystem1.81-dev libboost-thread1.81-dev
  liblog4cplus-dev libspdlog-dev libfmt-dev nlohmann-json3-dev rapidjson-dev
  libcurl4-openssl-dev libssl-dev openssl libsqlite3-dev sqlite3
  libturbojpeg0-dev libjpeg62-turbo-dev libyuv-dev zlib1g-dev libminizip-dev
  # libjpeg-turbo-progs: jpegtran gives the simulator's JPEG clips restart
  # markers (ffmpeg's encoder writes none)
  libjpeg-turbo-progs
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev
  python3 python3-websockets nats-server
  xvfb xauth mesa-utils libgl1-mesa-dri libegl1 libxkbcommon-x11-0 fonts-dejavu-core
  libdbus-1-dev procps psmisc
  # Qt Quick's accessibility interfaces (private headers), wrapped for the
  # accessibility identifiers; AT-SPI for the accessibility check under Xvfb
  qt6-declarative-private-dev at-spi2-core python3-pyatspi
  # libx11-6, libxtst6: the window-state check moves windows and clicks
  # through them (Python ctypes)
  libx11-6 libxtst6
  # GStreamer's RTSP server and its Python bindings: the simulator's RTSP
  # camera (simulator/orvsim/rtspserver.py) for the engine's RTSP player; the
  # ffmpeg program cannot answer an RTSP player
  gir1.2-gst-rtsp-server-1.0 gir1.2-gstreamer-1.0 python3-gi gstreamer1.0-plugins-good gstreamer1.0-plugins-bad
  # gstreamer1.0-tools, -libav, -x: the live grid benchmark's reference, the
  # same clips decoded, scaled to each tile, composed and shown in one X window
  # by gst-launch-1.0 (avdec_h264, videoscale, compositor, ximagesink)
  gstreamer1.0-tools gstreamer1.0-libav gstreamer1.0-x
  # gdb: the dump writer takes every thread's stack with it
  gdb
  # mold: the linker of every build (CMakeLists.txt): the ~280 test programs
  # each link the client's static libraries, in under half of GNU ld's time
  mold
  x11-xserver-utils fonts-roboto-unhinted
  # qt6-l10n-tools: lrelease compiles the translations into the resources,
  # lupdate refreshes their sources
  qt6-l10n-tools
  # dbus-daemon: the private message bus of the power-broadcast and USB
  # storage tests (fake logind and udisks2 on it); a clean system may lack it
  dbus-daemon
  # pulseaudio, pulseaudio-utils: a private server with null sinks for the
  # audio output tests (parec reads back what was played)
  pulseaudio pulseaudio-utils
  # mesa-vulkan-drivers: lavapipe, the Vulkan device whose hardware frames the
  # decoding-device and encoder tests use; libmfx-dev: the Media SDK query of
  # the Quick Sync device
  mesa-vulkan-drivers libmfx-dev
  # libva: the client's hardware-acceleration checker asks each render node
  # what it decodes
  libva-dev
  # speexdsp: the noise suppressor's resamplers and denoiser
  libspeexdsp-dev
  # breeze-icon-theme: icons of the client's images tree (mapping table in
  # orv_app/client/registry/pictures/breeze-icons.txt)
  breeze-icon-theme
  # libudev, libevdev: joysticks and PTZ keyboards are found through udev and
  # read through evdev; umockdev mocks such devices for their tests
  libudev-dev libevdev-dev umockdev libumockdev-dev
  # the on-screen keyboard of the client on a storage server's own display
  qml6-module-qtquick-virtualkeyboard qt6-virtualkeyboard-plugin qml6-module-qt-labs-folderlistmodel
  # libqrcodegencpp-dev: the QR codes of the QML image provider; zbar-tools:
  # zbarimg reads them back in its tests
  libqrcodegencpp-dev zbar-tools
  # iproute2: the LAN finder tests make a network namespace with a veth pair
  # (ip link/addr/route) so that their broadcasts stay inside it
  iproute2
  # fonts-symbola: the play, pause and skip glyphs (U+23E9, U+23EA, U+23F5,
  # U+23F8) of SealVerify's playback buttons; no other installed font has U+23F5
  fonts-symbola
  # libtinygltf-dev: the glTF parser of the 3-D e-map's model loader
  libtinygltf-dev
  # OpenCV: the on-device face detector (cascade classifier, DNN module) and
  # opencv-data's frontal face cascade; opencv-doc's messi5.jpg and
  # python3-onnx (test networks) for its tests
  libopencv-dev opencv-data opencv-doc python3-onnx
  # libwebrtc-audio-processing-dev: the WebRTC voice-activity detector of the
  # live cells' voice badge (declared in platform/vad); espeak-ng and sox make
  # the speech, noise and silence of its tests
  libwebrtc-audio-processing-dev espeak-ng sox
)
# python3-onnx above also makes the speech and sound-event test models. npm
# fetches the speech engine bundle (below): Debian's package, unless a Node.js
# install that brings its own npm is present.
if ! command -v npm >/dev/null 2>&1; then PACKAGES+=(npm); fi

# One query for the whole list (CI runs this script before every build).
declare -A installed=()
while read -r name state; do
  [ "$state" = "install ok installed" ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The on-device speech engine bundle (sherpa-onnx's C interface and ONNX
# Runtime, Apache-2.0), fetched by name and version from the npm registry and
# accepted only with the pinned integrity; unpacked into the build tree (the
# tests load it, the simulator's model server serves it), never committed.
# The client's loader pins the SHA-256 of both libraries of this very package
# (platform/speechengine/sherpaengine.cpp): change them together.
SPEECH_ENGINE_PACKAGE=sherpa-onnx-linux-x64
SPEECH_ENGINE_VERSION=2.0.3
SPEECH_ENGINE_INTEGRITY=sha512-cORrflhfgu/vD22UAfU4DvwCjKC6cSmVGM2o2fXnM6O9meN8Mpu5enqb/afIi+Nwweo9eS6YmaQcvmT+L6ia2A==
fetch_speech_engine() {
  local repo dest tmp tarball integrity
  repo=$(cd "$(dirname "$0")/.." && pwd)
  dest=${ORV_SPEECH_ENGINE_DIR:-$repo/.deps/speech-engine}/$SPEECH_ENGINE_PACKAGE-$SPEECH_ENGINE_VERSION
  [ -f "$dest/.integrity" ] && [ "$(cat "$dest/.integrity")" = "$SPEECH_ENGINE_INTEGRITY" ] && return 0
  tmp=$(mktemp -d)
  # shellcheck disable=SC2064 # expand now: the folder is local to this call
  trap "rm -rf '$tmp'" RETURN
  tarball=$(cd "$tmp" && npm pack --silent --cache "$tmp/npm-cache" "$SPEECH_ENGINE_PACKAGE@$SPEECH_ENGINE_VERSION" | tail -n 1)
  integrity="sha512-$(openssl dgst -sha512 -binary "$tmp/$tarball" | base64 -w0)"
  if [ "$integrity" != "$SPEECH_ENGINE_INTEGRITY" ]; then
    echo "setup-deps: $SPEECH_ENGINE_PACKAGE@$SPEECH_ENGINE_VERSION has integrity $integrity, not the pinned one; not unpacked" >&2
    return 1
  fi
  mkdir -p "$tmp/unpack"
  tar -xzf "$tmp/$tarball" -C "$tmp/unpack" package/libonnxruntime.so package/libsherpa-onnx-c-api.so
  rm -rf "$dest"
  mkdir -p "$dest"
  mv "$tmp/unpack/package/libonnxruntime.so" "$tmp/unpack/package/libsherpa-onnx-c-api.so" "$dest/"
  echo "$SPEECH_ENGINE_INTEGRITY" >"$dest/.integrity"
}
fetch_speech_engine

# MapLibre GL JS for the OpenStreetMap e-map page (not in Debian): one
# pinned version from npm, checked (scripts/fetch-maplibre.sh)
"$(dirname "$0")/fetch-maplibre.sh"

# llama.cpp for the local translator (not in Debian): its headers and
# prebuilt libraries from npm, pinned and checked (scripts/fetch-llama.sh)
"$(dirname "$0")/fetch-llama.sh"
