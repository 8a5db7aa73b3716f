#!/usr/bin/env bash
# Builds every fuzz target under fuzz/ (clang, libFuzzer, AddressSanitizer + UBSan) and runs
# each for SECONDS, as many at once as there are cores.
#   scripts/fuzz.sh SECONDS [TARGET...]    e.g. scripts/fuzz.sh 600, scripts/fuzz.sh 60 zip manifest
# Seeds come from fuzz/corpus/NAME/; what a run adds is kept in build-fuzz/corpus/NAME/, crashes
# in build-fuzz/artifacts/NAME/ (counted when this run made them), the log of each run in build-fuzz/logs/NAME.log.
# FUZZ_BUILD_DIR names another build tree.
# Prints one line per target (executions, corpus size, crashes); exits 1 when any target crashed.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -lt 1 ] || ! [[ "$1" =~ ^[0-9]+$ ]]; then
  echo "usage: scripts/fuzz.sh SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

bash scripts/setup.sh
dir=${FUZZ_BUILD_DIR:-build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_BUILD_FUZZ=ON -DCORVANE_BUILD_TESTS=OFF >/dev/null

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*Fuzz.cpp; do
    name=$(basename "$src" Fuzz.cpp)
    targets+=("${name,,}")
  done
fi
exes=()
for t in "${targets[@]}"; do exes+=("fuzz_$t"); done
cmake --build "$dir" --target "${exes[@]}" >&2

mkdir -p "$dir/logs"
started="$dir/logs/.started"
touch "$started"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run_one() {
  local t=$1 seeds="fuzz/corpus/$1" corpus="$dir/corpus/$1" artifacts="$dir/artifacts/$1"
  mkdir -p "$corpus" "$artifacts"
  local dict=()
  [ -f "fuzz/$t.dict" ] && dict=(-dict="fuzz/$t.dict")
  local inputs=("$corpus")
  [ -d "$seeds" ] && inputs+=("$seeds")
  "$dir/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "${dict[@]}" "${inputs[@]}" \
    >"$dir/logs/$t.log" 2>&1
}

jobs=$(nproc)
pids=()
names=()
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do sleep 1; done
  run_one "$t" &
  pids+=($!)
  names+=("$t")
done

status=0
printf '%-16s %14s %8s %8s\n' target executions corpus crashes
for i in "${!pids[@]}"; do
  t=${names[$i]}
  rc=0
  wait "${pids[$i]}" || rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/logs/$t.log" | tail -n 1)
  corpus=$(find "$dir/corpus/$t" -type f | wc -l)
  crashes=$(find "$dir/artifacts/$t" -type f -newer "$started" | wc -l)
  printf '%-16s %14s %8s %8s\n' "$t" "${execs:-?}" "$corpus" "$crashes"
  if [ "$rc" -ne 0 ] || [ "$crashes" -ne 0 ]; then
    echo "  $t: failed (exit $rc), see $dir/logs/$t.log and $dir/artifacts/$t/" >&2
    status=1
  fi
done
exit $status
