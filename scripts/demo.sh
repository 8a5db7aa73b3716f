#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo game package.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh corvane_cli | tail -n 1)
exec "./$dir/corvane" run examples/demo --frames 120 "$@"
