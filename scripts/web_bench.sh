#!/usr/bin/env bash
# The web build's benchmarks in Debian's chromium beside an empty WebGL 2 page, in the same
# browser: bench/web/page_bench.mjs (first frame, long tasks, frame intervals popping and
# squishing, a phone's CPU slowed 4x) and bench/web/lighthouse.mjs (Lighthouse's mobile
# profile). Their drivers (Lighthouse, puppeteer-core; never a downloaded browser) are pinned
# by bench/web/package-lock.json and installed with npm ci into build/bench-web. Figures only:
# nothing here fails on a slow machine.
#
#   bash scripts/web_bench.sh [--trace DIR]   (--trace: the browser's performance traces)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh chromium
lighthouse=build/bench-web
if ! cmp -s bench/web/package-lock.json "$lighthouse/package-lock.json" 2>/dev/null ||
   [ ! -d "$lighthouse/node_modules/lighthouse" ]; then
  mkdir -p "$lighthouse"
  cp bench/web/package.json bench/web/package-lock.json "$lighthouse"/
  (cd "$lighthouse" && npm ci --no-audit --no-fund --silent)
fi
[ -f out/web/sw.js ] || bash scripts/web.sh --build
node bench/web/page_bench.mjs out/web "$lighthouse" "$@"
node bench/web/lighthouse.mjs out/web "$lighthouse"
