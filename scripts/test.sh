#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh          ./build, every test
#   scripts/test.sh --asan   ./build-asan under AddressSanitizer and
#                            UndefinedBehaviorSanitizer, every test (leak
#                            checks off for the labels "client" and "mesa",
#                            see cmake/OrvTesting.cmake)
#   scripts/test.sh --tsan   ./build-tsan under ThreadSanitizer, the engine's
#                            threaded test programs (CTest label "threaded")
#   --build-only after the switch (or alone) builds and runs nothing;
#   --configure-only configures the folder and builds nothing (a later
#                --build-only with the same options does not configure it
#                again, scripts/build.sh);
#   --tests-only runs the tests of a folder built before, building nothing
#                (CI deletes a linked folder's object files to save space).
# The sanitizer folders are built with -O1 and line tables only (-g1): half
# the compile time of -O2 -g, and reports still name file and line (test
# sources at -O0 except under ThreadSanitizer, cmake/OrvTesting.cmake says
# why).
# $ORV_BUILD_DIR names another build folder, $ORV_TEST_JOBS the number of
# test programs run at once (default: half the cores, a quarter under
# ThreadSanitizer). Arguments after the switches go to ctest (e.g. -R <name>).
set -euo pipefail
cd "$(dirname "$0")/.."
mode=plain
case "${1:-}" in
  --asan) mode=asan; shift ;;
  --tsan) mode=tsan; shift ;;
  -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
esac
build_only=0 tests_only=0 configure_only=0
case "${1:-}" in
  --build-only) build_only=1; shift ;;
  --configure-only) build_only=1 configure_only=1; shift ;;
  --tests-only) tests_only=1; shift ;;
esac
# The build script, unless the folder was built before (--tests-only); its
# configure step alone with --configure-only.
build() {
  if [ "$configure_only" = 1 ]; then
    ./scripts/build.sh --configure-only "$@"
  elif [ "$tests_only" = 0 ]; then
    ./scripts/build.sh "$@"
  fi
}
sanitizer_flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")

./scripts/setup-deps.sh
# Half the cores: many tests start a simulator and decode video, and timing
# checks are fairer when the machine is not saturated.
JOBS=$(( $(nproc) / 2 )); [ "$JOBS" -ge 1 ] || JOBS=1
labels=()
case "$mode" in
  plain)
    export ORV_BUILD_DIR=${ORV_BUILD_DIR:-build}
    build
    ;;
  asan)
    export ORV_BUILD_DIR=${ORV_BUILD_DIR:-build-asan}
    # Benchmarks are not run here, so they are not built either.
    build -DORV_SANITIZE=address -DORV_BUILD_BENCHMARKS=OFF "${sanitizer_flags[@]}"
    # Findings end the program with a failing status; leaks are reported at exit.
    export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:check_initialization_order=1}
    export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
    export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}
    # The tests labelled "client" or "mesa" turn the leak check off for
    # themselves (cmake/OrvTesting.cmake says why): one CTest run schedules
    # the whole suite, with no wait for one group's last test.
    ;;
  tsan)
    export ORV_BUILD_DIR=${ORV_BUILD_DIR:-build-tsan}
    # Configure first, so CTest can name the threaded programs; build only them.
    if [ "$tests_only" = 0 ]; then
      ./scripts/build.sh --configure-only -DORV_SANITIZE=thread "${sanitizer_flags[@]}"
      [ "$configure_only" = 0 ] || exit 0
      # A program registered in shards ("<program>/<i>of<n>") is built once.
      mapfile -t programs < <(ctest --test-dir "$ORV_BUILD_DIR" -N -L '^threaded$' | sed -n 's/^ *Test *#[0-9]*: \([^/]*\).*/\1/p' | sort -u)
      ./scripts/build.sh -DORV_SANITIZE=thread "${sanitizer_flags[@]}" -- "${programs[@]}"
    fi
    # Reports wholly inside uninstrumented libraries' own hand-offs are set
    # aside by scripts/tsan.supp (each entry says why); our code is checked.
    export TSAN_OPTIONS=${TSAN_OPTIONS:-second_deadlock_stack=1:history_size=4:suppressions=$PWD/scripts/tsan.supp}
    labels=(-L '^threaded$')
    # The slowdown is large: fewer programs at a time.
    JOBS=$(( (JOBS + 1) / 2 ))
    ;;
esac
[ "$build_only" = 0 ] || exit 0
JOBS=${ORV_TEST_JOBS:-$JOBS}
cd "$ORV_BUILD_DIR"
ctest --output-on-failure --parallel "$JOBS" --timeout 600 "${labels[@]}" "$@"
