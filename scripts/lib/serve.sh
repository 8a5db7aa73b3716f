# Sourced by the scripts that run a game against `corvane serve`.
#   start_content_server WHO LOG CLI DIR [SERVE OPTIONS...]
# Starts CLI serve DIR on a free loopback port (port 0: the server names its address in its
# first line) with its output in LOG, and sets server_pid and url. Exits (as WHO) when the
# server dies or names no address within 10 s. The caller stops it by server_pid.
start_content_server() {
  local who="$1" log="$2" cli="$3" dir="$4"
  shift 4
  "$cli" serve "$dir" --port 0 "$@" >"$log" 2>&1 &
  server_pid=$!
  url=""
  for _ in $(seq 1 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$log" | head -n 1 || true)
    [ -n "$url" ] && return 0
    if ! kill -0 "$server_pid" 2>/dev/null; then
      cat "$log" >&2
      echo "$who: the content server did not start" >&2
      exit 1
    fi
    sleep 0.1
  done
  echo "$who: the content server named no address" >&2
  exit 1
}
