#!/usr/bin/env bash
# Installs what is missing, builds, packs the demo game's content into its package and runs it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
dir=$(bash scripts/build.sh corvane_cli | tail -n 1)
out="$dir/demo-package"
rm -rf "$out"
cp -r examples/demo/package "$out"
"./$dir/corvane" pack examples/demo/content --package "$out" --version 1.1.1.0
exec "./$dir/corvane" run "$out" --frames 120 "$@"
