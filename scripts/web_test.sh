#!/usr/bin/env bash
# The web build's browser test: Debian's chromium, headless, driven by puppeteer-core on the
# page built by scripts/web.sh --build. Screenshots go to out/web-shots/.
#
# The driver is the one tests/web/package-lock.json pins (every package at its version and
# checksum), installed by `npm ci` into build/web-driver, again whenever the lock changes;
# puppeteer-core never fetches a browser, and no package's install script is run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh chromium
# Node and npm from Debian's packages when the machine has none. A machine whose node comes
# from elsewhere (a nodesource package, whose nodejs stands in for Debian's npm and conflicts
# with it) keeps its own.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  bash scripts/deps.sh nodejs npm
fi
driver=build/web-driver
if ! cmp -s tests/web/package-lock.json "$driver/package-lock.json" ||
   [ ! -d "$driver/node_modules/puppeteer-core" ]; then
  echo "web_test: installing the driver (node $(node --version), npm $(npm --version))"
  rm -rf "$driver"
  mkdir -p "$driver"
  cp tests/web/package.json tests/web/package-lock.json "$driver"/
  (cd "$driver" && npm ci --ignore-scripts --no-audit --no-fund)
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
node tests/web/page_test.mjs out/web "$driver" --shots out/web-shots "${collector[@]}"
# Two tabs on one store, and a full storage.
exec node tests/web/storage_test.mjs out/web "$driver" --shots out/web-shots
