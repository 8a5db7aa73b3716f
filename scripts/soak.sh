#!/usr/bin/env bash
# Soak test: one player process runs the demo game in a loop for MINUTES of real time against a
# content server that spoils a fraction of its answers; every cycle updates 1.0.1.0 -> 1.0.2.0
# (downloads, MD5 checks, refetches, the archive, the version record), plays the game's few
# seconds and puts the packaged content back. The player's resident set is sampled meanwhile.
#   scripts/soak.sh MINUTES
# Environment: SOAK_BUILD (build tree, default build), SOAK_FAULTS (fraction of the server's
# file answers that go wrong, default 0.1), SOAK_SEED (default 1), SOAK_SAMPLE (seconds between
# samples, default 5).
# Output in BUILD/soak-run/: player.log, serve.log, rss.tsv (seconds, VmRSS KiB, cycles done).
#
# It fails (exit 1) when no cycle completed, when the resident set grew by 5 % or more from the
# end of the warm-up (the first 20 % of the run or 2 minutes, whichever is longer) to the end, or
# when a real error appeared. Real errors: a line starting "[exception]" or "[assert]", a Lua
# error (a stack traceback, "attempt to ..."), an "[error]" line other than the few the
# framework logs on every run, a cycle whose game did not do all its work, or a player that did
# not quit on its own with code 0. Not errors, but counted: what follows from an injected fault
# (a cycle that ran on 1.0.1.0 because three answers in a row failed or were damaged, an answer
# asked for again, a file fetched again after a bad MD5, a download retried).
set -euo pipefail
cd "$(dirname "$0")/.."

minutes="${1:-}"
if ! [[ "$minutes" =~ ^[0-9]+([.][0-9]+)?$ ]]; then
  echo "usage: scripts/soak.sh MINUTES" >&2
  exit 2
fi
dir="${SOAK_BUILD:-build}"
faults="${SOAK_FAULTS:-0.1}"
seed="${SOAK_SEED:-1}"
sample="${SOAK_SAMPLE:-5}"

bash scripts/setup.sh
jobs=$(nproc)
[ "$jobs" -gt 4 ] && jobs=4
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCORVANE_SANITIZE= >/dev/null
cmake --build "$dir" --target corvane_cli corvane_demo -- -j "$jobs"
cli="$dir/corvane"
demo="$dir/demo"
work="$dir/soak-run"
rm -rf "$work"
mkdir -p "$work"
# Copies: a build of the same tree during the run would pack the demo afresh under it.
cp -r "$demo/package" "$demo/server" "$work/"
cp "$cli" "$work/corvane"
cli="$work/corvane"

server_pid=""
player_pid=""
stop() {
  for pid in "$player_pid" "$server_pid"; do
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
  done
  player_pid=""
  server_pid=""
}
trap stop EXIT

source scripts/lib/serve.sh
start_content_server soak "$work/serve.log" "$cli" "$work/server" --faults "$faults" --seed "$seed"
echo "soak: $minutes min against $url ($faults of the answers spoilt, seed $seed); logs in $work"

# Real time, no --fixed-dt. The limit is a safety net only: the game quits itself after MINUTES.
limit=$(awk -v m="$minutes" 'BEGIN { printf "%d", m * 60 + 300 }')
"$cli" run "$work/package" --data "$work/data" --headless --max-seconds "$limit" \
  --set "UpdateServer=$url" --set "soak.minutes=$minutes" >"$work/player.log" 2>&1 &
player_pid=$!
start=$SECONDS
printf 'seconds\trss_kib\tcycles\n' >"$work/rss.tsv"
while kill -0 "$player_pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$player_pid/status" 2>/dev/null || true)
  [ -z "$rss" ] && break
  cycles=$(grep -a -c '\] soak: cycle ' "$work/player.log" || true)
  printf '%d\t%s\t%s\n' $((SECONDS - start)) "$rss" "$cycles" >>"$work/rss.tsv"
  sleep "$sample"
done
rc=0
wait "$player_pid" || rc=$?
player_pid=""
stop

log="$work/player.log"
# -a: damaged answers quoted in the log are not text.
count() { grep -a -c -E "$1" "$2" || true; }
cycles=$(count '\] soak: cycle [0-9]+ ' "$log")
updated=$(count '\] soak: cycle .* \| content 1\.0\.2\.0 \| game ok \|' "$log")
incomplete=$(count '\] soak: cycle .* \| game INCOMPLETE \|' "$log")
refetched=$(count '\] update: .* arrived with MD5 ' "$log")
reasked=$(count '\] update: .*, attempt [0-9]+ of [0-9]+\); asking again in ' "$log")
downloaded=$(grep -a -o '\] soak: cycle [0-9]* | [0-9]* files' "$log" | awk '{ n += $(NF - 1) } END { print n + 0 }')
requests=$(count '^(\[info\] )?serve: ' "$work/serve.log")
injected=$(count '\[fault: ' "$work/serve.log")
kinds=$(grep -o '\[fault: [a-z0-9 ]*' "$work/serve.log" | sed 's/\[fault: //; s/ after.*//' | sort | uniq -c |
        awk '{ n = $1; $1 = ""; printf "%s%s %d", sep, substr($0, 2), n; sep = ", " }')

# The errors of every run, fault or not: the bundle path lookups' diagnostics and the boot
# scene's notes.
known='\[error\] (False$|代码路径：|测试，。先检查完更新以后，在启动游戏Lua Main$|\[AssetBundleManager\] Loading download from download bundle$)'
grep -a -n -E '^\[(exception|assert)\]|stack traceback|attempt to |^\[error\]' "$log" | grep -a -v -E "^[0-9]+:$known" \
  >"$work/errors.txt" || true
grep -a -n -E '\| game INCOMPLETE \|' "$log" >>"$work/errors.txt" || true
if [ "$rc" -ne 0 ] || ! tail -n 1 "$log" | grep -a -q '^corvane: quit by the scripts with code 0 '; then
  echo "player: exit code $rc, last line: $(tail -n 1 "$log")" >>"$work/errors.txt"
fi
errors=$(grep -c . "$work/errors.txt" || true)

# Resident set: the median of the samples of the minute after the warm-up, and of the last minute.
read -r warm_kib end_kib <<<"$(awk -F '\t' '
  NR > 1 { t[++n] = $1; r[n] = $2 }
  function median(lo, hi,   k, m, v, i, j, x) {
    m = 0
    for (k = 1; k <= n; ++k) if (t[k] >= lo && t[k] <= hi) v[++m] = r[k]
    if (m == 0) return 0
    for (i = 2; i <= m; ++i) { x = v[i]; for (j = i - 1; j >= 1 && v[j] > x; --j) v[j + 1] = v[j]; v[j + 1] = x }
    return v[int((m + 1) / 2)]
  }
  END {
    if (n == 0) { print 0, 0; exit }
    total = t[n]; warm = total * 0.2; if (warm < 120) warm = 120
    print median(warm, warm + 60), median(total - 60, total)
  }' "$work/rss.tsv")"
growth=$(awk -v a="$warm_kib" -v b="$end_kib" 'BEGIN { if (a > 0) printf "%.2f", (b - a) * 100 / a; else print "n/a" }')

echo
echo "soak: $cycles cycles in $((SECONDS - start)) s ($updated updated to 1.0.2.0 and played in full," \
     "$((cycles - updated - incomplete)) ran on 1.0.1.0 after a failed update, $incomplete incomplete)"
echo "soak: $downloaded files downloaded, $refetched fetched again after a bad MD5," \
     "$reasked answers of version.json or the file list asked for again"
echo "soak: $injected faults injected in $requests requests${kinds:+ ($kinds)}"
echo "soak: RSS $((warm_kib / 1024)) MiB after the warm-up ($warm_kib KiB), $((end_kib / 1024)) MiB at the end" \
     "($end_kib KiB): growth $growth %"
echo "soak: $errors errors"
[ "$errors" -gt 0 ] && head -n 20 "$work/errors.txt" | sed 's/^/  /'

fail=0
if [ "$cycles" -eq 0 ]; then echo "soak: FAILED: no cycle completed"; fail=1; fi
if [ "$errors" -gt 0 ]; then echo "soak: FAILED: errors (all in $work/errors.txt)"; fail=1; fi
if [ "$growth" = "n/a" ] || awk -v g="$growth" 'BEGIN { exit !(g >= 5) }'; then
  echo "soak: FAILED: the resident set grew by $growth %"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "soak: passed"
exit "$fail"
