#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that building, running, testing and benchmarking need,
# skipping those already present. Only Debian's own repositories are used.
set -euo pipefail

packages=(
  cmake make g++ clang clang-format pkg-config
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libx11-dev
  libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libeigen3-dev
  xvfb xdotool x11-utils imagemagick valgrind python3 libclang-rt-14-dev
  libgl2ps-dev libpng-dev libgif-dev libwebp-dev ffmpeg webp libxml2-utils poppler-utils mandoc
  dpkg-dev file lintian desktop-file-utils appstream man-db librsvg2-bin
  emscripten chromium
)
# The browser tests need node and npm; a node that did not come from Debian keeps its own npm.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  packages+=(nodejs npm)
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  run=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  run=(sudo -n)
else
  echo "install-deps: cannot install packages (not root, no sudo); please install: ${missing[*]}" >&2
  exit 1
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
"${run[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
