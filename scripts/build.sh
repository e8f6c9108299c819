#!/usr/bin/env bash
# Configures and builds the whole suite into ./build (or $ORV_BUILD_DIR).
#   scripts/build.sh [--configure-only] [-D<cmake option>...] [-- <target>...]
# Options before "--" go to the configure step, names after it are the
# targets to build (all when none are given); --configure-only configures the
# folder and builds nothing. $ORV_BUILD_JOBS sets the number
# of compile jobs (default: one per core); $ORV_CMAKE_OPTIONS, configure
# options for every folder this script configures (e.g. -DORV_PCH=ON), which
# options given here override.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${ORV_BUILD_DIR:-build}
configure_only=0
if [ "${1:-}" = "--configure-only" ]; then
  configure_only=1
  shift
fi
read -ra config <<<"${ORV_CMAKE_OPTIONS:-}"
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
# Line tables only (-g1): crash dumps, gdb back traces and sanitizer reports
# keep function, file and line, at about 60% of the compile time and a quarter
# of the object size of full debug information (-D options given to this
# script come later and win, e.g. -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g").
debug_info=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
args=(-S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} "${debug_info[@]}" "${config[@]}")
# A folder configured before with these same options is not configured again
# (a configure of the whole tree takes 15 to 30 s): its build re-runs CMake
# itself when a CMakeLists or a globbed folder changed. Any other option
# configures afresh.
stamp="$BUILD_DIR/.orv-configure-options"
if [ ! -e "$BUILD_DIR/build.ninja" ] || [ ! -e "$stamp" ] || [ "$(cat "$stamp")" != "$(printf '%s\n' "${args[@]}")" ]; then
  rm -f "$stamp"
  cmake "${args[@]}" >/dev/null
  printf '%s\n' "${args[@]}" >"$stamp"
fi
if [ "$configure_only" = 1 ]; then
  exit 0
elif [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$BUILD_DIR" --parallel "${ORV_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
else
  cmake --build "$BUILD_DIR" --parallel "${ORV_BUILD_JOBS:-$(nproc)}"
fi
