#!/usr/bin/env bash
# Fuzzes every parser of peer data with libFuzzer under AddressSanitizer and
# UndefinedBehaviorSanitizer.
#
#   scripts/fuzz.sh short [program...]   12 s per program (CI)
#   scripts/fuzz.sh long  [program...]   600 s per program
#   scripts/fuzz.sh build                builds the programs and runs none
#   scripts/fuzz.sh seeds [group...]     rewrites the seed files (scripts/fuzz-seeds.py)
#
# The programs (tests/fuzz/ of each deliverable) are built with clang into
# build-fuzz (ORV_FUZZ_BUILD_DIR); without clang the script says so and does
# nothing. Each run starts from the program's committed seeds and the corpus
# earlier runs grew in <build>/fuzz/corpus/. A crash, sanitizer report, leak
# or hang fails the script; the input is kept in <build>/fuzz/artifacts/ and
# replays with `<build>/bin/<program> <input>`.
#
# ORV_FUZZ_SECONDS overrides the time per program, ORV_FUZZ_JOBS the number of
# programs run at once (default: a quarter of the cores).
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=${1:-short}
[ $# -gt 0 ] && shift
case "$MODE" in
  short) SECONDS_EACH=${ORV_FUZZ_SECONDS:-12} ;;
  long) SECONDS_EACH=${ORV_FUZZ_SECONDS:-600} ;;
  build) SECONDS_EACH=0 ;;
  seeds) exec python3 scripts/fuzz-seeds.py "$@" ;;
  *) echo "usage: $0 short|long|build [program...] | seeds [group...]" >&2; exit 2 ;;
esac

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ is not installed; no fuzzing (scripts/setup-deps.sh installs it)"
  exit 0
fi

BUILD_DIR=${ORV_FUZZ_BUILD_DIR:-build-fuzz}
LAUNCHER=()
command -v ccache >/dev/null 2>&1 && LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
# Line tables only (-g1): a report's stack still names function, file and
# line, and the build takes a fifth less CPU time than with full -g. -O1, as
# libFuzzer's own documentation builds: a fifth less CPU time again than -O2.
# The folder builds in about 600 CPU seconds (1,700 while the automation
# requests' program still linked the whole client; it links the endpoint
# alone now).
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" \
  -DORV_FUZZ=ON -DORV_BUILD_TESTS=OFF -DORV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$BUILD_DIR" --target orv_fuzz --parallel "${ORV_FUZZ_BUILD_JOBS:-$(nproc)}" >"$BUILD_DIR/fuzz-build.log" 2>&1 ||
  { tail -40 "$BUILD_DIR/fuzz-build.log"; echo "fuzz: build failed (log: $BUILD_DIR/fuzz-build.log)"; exit 1; }
[ "$MODE" != build ] || exit 0

WORK="$BUILD_DIR/fuzz"
mkdir -p "$WORK/corpus" "$WORK/artifacts" "$WORK/logs"
JOBS=${ORV_FUZZ_JOBS:-$(( $(nproc) / 4 ))}; [ "$JOBS" -ge 1 ] || JOBS=1

# Program name and seed folder, one per line, as the build listed them.
mapfile -t TARGETS < <(
  while read -r name seeds; do
    if [ $# -eq 0 ] || [[ " $* " == *" $name "* ]]; then echo "$name $seeds"; fi
  done <"$BUILD_DIR/fuzz_targets.txt"
)
[ ${#TARGETS[@]} -gt 0 ] || { echo "fuzz: no program matches: $*" >&2; exit 2; }

run_one() {
  local name=$1 seeds=$2
  mkdir -p "$WORK/corpus/$name"
  # -timeout: one input running longer is a hang (every reader's own
  # timeouts are a few seconds). Leaks are reported per input and at exit.
  ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
    "$BUILD_DIR/bin/$name" -max_total_time="$SECONDS_EACH" -timeout=30 -rss_limit_mb=3072 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$WORK/artifacts/$name-" \
    "$WORK/corpus/$name" "$seeds" >"$WORK/logs/$name.log" 2>&1
}

echo "fuzz: ${#TARGETS[@]} programs, ${SECONDS_EACH} s each, $JOBS at once"
declare -A PIDS=()
failed=()
for entry in "${TARGETS[@]}"; do
  read -r name seeds <<<"$entry"
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n || true; done
  run_one "$name" "$seeds" &
  PIDS[$name]=$!
done
for name in "${!PIDS[@]}"; do
  if ! wait "${PIDS[$name]}"; then failed+=("$name"); fi
done

for entry in "${TARGETS[@]}"; do
  read -r name _ <<<"$entry"
  log="$WORK/logs/$name.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(grep -o 'exec/s: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  state=ok
  [[ " ${failed[*]} " == *" $name "* ]] && state=FAILED
  printf 'fuzz: %-24s %-6s %10s runs %8s exec/s  cov %s\n' "$name" "$state" "${runs:-?}" "${speed:-?}" "${cov:-?}"
done
if [ ${#failed[@]} -gt 0 ]; then
  for name in "${failed[@]}"; do
    echo "---- $name ($WORK/logs/$name.log)"
    grep -a -E -A25 'ERROR|runtime error|changed the text|neither ended|SUMMARY|Test unit written' "$WORK/logs/$name.log" | head -60
  done
  exit 1
fi
