#!/usr/bin/env bash
# Configures and builds one build tree.
#   scripts/build.sh [--sanitize address|thread] [--type Debug|Release|RelWithDebInfo] [targets...]
# The tree is build/ (build-asan/, build-tsan/ with sanitizers).
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=""
type="RelWithDebInfo"
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitize) sanitize="$2"; shift 2 ;;
    --type) type="$2"; shift 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done

dir=build
case "$sanitize" in
  "") ;;
  address) dir=build-asan ;;
  thread) dir=build-tsan ;;
  *) echo "build: --sanitize takes address or thread" >&2; exit 2 ;;
esac

cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DCORVANE_SANITIZE="$sanitize" >/dev/null
if [ ${#targets[@]} -gt 0 ]; then
  cmake --build "$dir" --target "${targets[@]}"
else
  cmake --build "$dir"
fi
echo "$dir"
