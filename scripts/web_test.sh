#!/usr/bin/env bash
# The web build's browser test: Debian's chromium, headless, driven by puppeteer-core
# (installed from npm into build/web-driver, never with a downloaded browser) on the page
# built by scripts/web.sh --build. Screenshots go to out/web-shots/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh chromium
driver=build/web-driver
if [ ! -d "$driver/node_modules/puppeteer-core" ]; then
  mkdir -p "$driver"
  # The driver only: puppeteer-core never fetches a browser.
  (cd "$driver" && npm install --no-audit --no-fund --silent puppeteer-core@22)
fi
[ -f out/web/sw.js ] || bash scripts/web.sh --build
# With a built collector the page also uploads its analytics to it, across origins.
collector=()
for build in build/ci build/release build/debug; do
  if [ -x "$build/src/collector/toybox-collector" ]; then
    collector=(--collector "$build/src/collector/toybox-collector")
    break
  fi
done
exec node tests/web/page_test.mjs out/web "$driver" --shots out/web-shots "${collector[@]}"
