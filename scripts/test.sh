#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup-deps.sh
./scripts/build.sh
BUILD_DIR=${ORV_BUILD_DIR:-build}
cd "$BUILD_DIR"
# Half the cores: many tests start a simulator and decode video, and timing
# checks are fairer when the machine is not saturated.
JOBS=$(( $(nproc) / 2 )); [ "$JOBS" -ge 1 ] || JOBS=1
ctest --output-on-failure --parallel "$JOBS" --timeout 600
