#!/usr/bin/env bash
# Installs the Debian 12 packages the build needs, when any is missing.
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config libsdl2-dev libgles-dev libegl-dev fonts-dejavu-core libstb-dev
          nlohmann-json3-dev libsqlite3-dev libcurl4-openssl-dev zlib1g-dev libcpp-httplib-dev libglm-dev
          libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth xdotool python3 librsvg2-bin)
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "deps: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
