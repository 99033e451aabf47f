#!/usr/bin/env bash
# Builds the game and plays it: in a window when a display is there, otherwise a headless
# tour (content/demo/tour.json: splash, menu, mode selection, a pop-it level, back home; its
# preferences kept in memory, so every tour starts from a fresh store) that
# prints its trace and writes a screenshot of each stop to out/tour/.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
bash scripts/deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target toybox
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  exec ./build/release/src/toybox "$@"
fi
shots="$root/out/tour"
mkdir -p "$shots"
rm -f "$shots"/*.png
echo "play: no display; playing the headless tour, screenshots go to $shots"
./build/release/src/toybox --headless --seconds 61 --prefs "" --shots "$shots" \
  --script content/demo/tour.json --trace - "$@"
echo "play: screenshots of the tour are in $shots:"
ls -1 "$shots"
