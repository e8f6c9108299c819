#!/usr/bin/env bash
# Configures and builds the whole suite into ./build (or $ORV_BUILD_DIR).
#   scripts/build.sh [-D<cmake option>...] [-- <target>...]
# Options before "--" go to the configure step, names after it are the
# targets to build (all when none are given).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ORV_BUILD_DIR:-build}
config=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then
    shift
    targets=("$@")
    break
  fi
  config+=("$1")
  shift
done
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "${config[@]}" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" --parallel "$(nproc)" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR" --parallel "$(nproc)"
fi
