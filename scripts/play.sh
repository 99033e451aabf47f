#!/usr/bin/env bash
# Builds the game and plays it: in a window when a display is there, otherwise a headless
# tour that prints its trace (and writes screenshots once the renderer exists).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target toybox
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/release/src/toybox "$@"
fi
exec ./build/release/src/toybox --headless --seconds 24 --script content/demo/tour.json --trace - "$@"
