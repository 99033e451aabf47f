#!/usr/bin/env bash
# The web build: installs what it needs (Debian's emscripten and the header-only libraries),
# builds the page into out/web/ (index.html, toybox.js + toybox.wasm, toybox.data with the
# content and fonts under digest names, the manifest, icons and offline worker, the promo
# files) and serves it on loopback with the address printed.
#
#   bash scripts/web.sh            build and serve (Ctrl-C stops the server)
#   bash scripts/web.sh --build    build only
# Environment: TOYBOX_WEB_PORT (default 8080), TOYBOX_WEB_BIND (default 127.0.0.1).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh emscripten node-acorn
# emcc runs its JS optimiser under node, which must find Debian's acorn even when the node on
# PATH is not Debian's.
export NODE_PATH="${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs"
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOYBOX_UNITY=ON \
  -DTOYBOX_WEB_OUT="$PWD/out/web" >/dev/null
cmake --build build/web --target toybox_web_page
echo "web: built out/web ($(du -sh out/web | cut -f1))"
if [ "${1:-}" = "--build" ]; then
  exit 0
fi
exec python3 scripts/web_server.py out/web --port "${TOYBOX_WEB_PORT:-8080}" \
  --bind "${TOYBOX_WEB_BIND:-127.0.0.1}"
