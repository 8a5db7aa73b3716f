#!/usr/bin/env bash
# The demo game end to end: installs what is missing, builds the player and the demo (package
# 1.0.1.0, update 1.0.2.0), serves the update on a free loopback port and runs the game twice,
# headless, on one fresh data directory: the first run updates and starts the game, the second
# finds its content current and downloads nothing. Logs: BUILD/demo-run/run1.log, run2.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh corvane_cli corvane_demo | tail -n 1)
cli="./$dir/corvane"
demo="$dir/demo"
work="$dir/demo-run"
rm -rf "$work"
mkdir -p "$work"

server_pid=""
stop_server() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=""
  fi
}
trap stop_server EXIT

source scripts/lib/serve.sh
start_content_server demo "$work/serve.log" "$cli" "$demo/server"
echo "demo: serving content 1.0.2.0 from $demo/server at $url"

# Answers with a bundle, the manifest bundle or the archive: the files the update fetched.
downloads() { grep -c 'GET /\([0-9a-f]\{32\}\|Bundles_J_[0-9_]*\|extras\.zip\) .*-> 20[06]' "$work/serve.log" || true; }

run() {
  local n="$1" before after rc=0
  before=$(downloads)
  echo
  echo "=== run $n: corvane run $demo/package --data $work/data --headless"
  # Real time: a few seconds a run (the splash, the update, four seconds of the game).
  "$cli" run "$demo/package" --data "$work/data" --headless --max-seconds 120 \
    --set "UpdateServer=$url" >"$work/run$n.log" 2>&1 || rc=$?
  # The game's own lines and the content trial's; the whole log is in the file.
  grep -E '\] (update|main|sdk|desktop native stub): |\] Content [0-9.]+ |\] Removed [0-9]+ bundle |^corvane: ' \
    "$work/run$n.log" || true
  after=$(downloads)
  echo "--- run $n: exit code $rc, $((after - before)) files downloaded"
  return "$rc"
}

run 1
run 2
stop_server
echo
echo "demo: installed in $work/data: $(cat "$work/data/assets/bundles/Version.txt" 2>/dev/null || echo '?')" \
     "($(ls "$work/data/assets/bundles" | grep -c '^[0-9a-f]\{32\}$') downloaded bundles, extras: $(ls "$work/data/extras" 2>/dev/null | tr '\n' ' '))"
