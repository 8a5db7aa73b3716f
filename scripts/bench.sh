#!/usr/bin/env bash
# Builds the benchmarks in release mode, runs every one under bench/ and prints one table:
# benchmark, our figure, the peer's figure from the same run, the ratio and the goal.
#   scripts/bench.sh          a Markdown table (and the peak RSS / frame notes) on stdout
#   scripts/bench.sh --tsv    name, ours, peer, ratio, goal, met: one tab-separated line per row
# Everything else (build, benchmark console output) goes to stderr. Exits 1 when a benchmark
# could not run. The short benchmarks run interleaved in 8 repetitions (their medians are used),
# since timings drift on a shared machine; the long ones (files, downloads, archives) once, each
# in a process of its own.
# BENCH_BUILD_DIR names another build tree (default build-bench/).
set -euo pipefail
cd "$(dirname "$0")/.."

tsv=()
case "${1:-}" in
  --tsv) tsv=(--tsv) ;;
  "") ;;
  *) echo "usage: scripts/bench.sh [--tsv]" >&2; exit 2 ;;
esac

bash scripts/setup.sh >&2
dir=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCORVANE_BUILD_BENCH=ON \
  -DCORVANE_BUILD_TESTS=OFF >&2
cmake --build "$dir" --target corvane_bench corvane_bench_table >&2

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
bench="$dir/bench/corvane_bench"
status=0

echo "== short benchmarks (8 interleaved repetitions)" >&2
"$bench" --benchmark_filter='BM_Lua|Xxtea|PoolVsNewRatio|VirtualCallLoop|ScheduleServiceUpdate|RequireSignedModule' \
  --benchmark_repetitions=8 --benchmark_enable_random_interleaving=true \
  --benchmark_out="$out/short.json" --benchmark_out_format=json >&2 || status=1

# One process each: their peak resident sets are reported per process.
for long in FileDigest LoadEveryAssetOf200Bundles Download1GiB Unzip2000Files; do
  echo "== $long" >&2
  "$bench" --benchmark_filter="$long" \
    --benchmark_out="$out/$long.json" --benchmark_out_format=json >&2 || status=1
done

# Drawing against LOVE, a process per scene; both sides on the same two CPUs, llvmpipe with
# two rasteriser threads, no window.
for draw in Draw10000MovingSprites Draw10000StillSprites DrawClearOnly DrawTenFullScreenLayers; do
  echo "== $draw" >&2
  SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=2 taskset -c 2,3 "$bench" --benchmark_filter="BM_$draw/" \
    --benchmark_out="$out/$draw.json" --benchmark_out_format=json >&2 || status=1
done

reports=()
for f in "$out"/*.json; do [ -s "$f" ] && reports+=("$f"); done
if [ ${#reports[@]} -eq 0 ]; then
  echo "bench: no benchmark report was written" >&2
  exit 1
fi
"$dir/bench/corvane_bench_table" "${tsv[@]}" "${reports[@]}" || status=1
exit $status
