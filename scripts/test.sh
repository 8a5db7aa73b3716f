#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite.
#   scripts/test.sh                     the suite
#   scripts/test.sh --sanitize address  under AddressSanitizer + UndefinedBehaviorSanitizer
#   scripts/test.sh --sanitize thread   under ThreadSanitizer
#   scripts/test.sh --all               all three, one after another
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc)

run_suite() {
  local dir
  dir=$(bash scripts/build.sh "$@" | tail -n 1)
  echo "== tests in $dir" >&2
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
  # Drawing tests are headless, and llvmpipe rasterises on the calling thread.
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} LP_NUM_THREADS=${LP_NUM_THREADS:-0}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/tsan.supp}
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

case "${1:-}" in
  --all)
    run_suite
    run_suite --sanitize address --type Debug
    run_suite --sanitize thread --type Debug
    ;;
  --sanitize)
    run_suite --sanitize "$2" --type Debug
    ;;
  "")
    run_suite
    ;;
  *)
    echo "test: unknown option $1" >&2
    exit 2
    ;;
esac
