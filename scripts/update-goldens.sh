#!/usr/bin/env bash
# Renders the golden-image test scenes again and stores them as the new reference images
# (tests/engine/render/golden/), and the README's picture of the test scene. Only run this
# on purpose, after a change that is meant to alter what is drawn; review the images.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(bash scripts/build.sh corvane_tests | tail -n 1)
SDL_VIDEODRIVER=offscreen LP_NUM_THREADS=0 CORVANE_UPDATE_GOLDENS=1 \
  "$dir/tests/corvane_tests" --gtest_filter='GoldenScene.HeadlessFrameMatchesTheStoredImage'
mkdir -p docs/images
cp tests/engine/render/golden/test-scene.png docs/images/render-test-scene.png
echo "goldens written; review them with git diff --stat and an image viewer" >&2
