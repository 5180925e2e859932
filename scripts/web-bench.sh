#!/bin/sh
# SPDX-License-Identifier: MIT
# The page's benchmark in Debian's Chromium: builds the page with emscripten and the browser
# tests' node packages in BUILD_DIR, then writes draws per frame, pacing, frames a second and the
# main thread's busy share on a phone's screen at CPU throttling 1x, 4x and 6x, and Lighthouse's
# mobile scores, to OUTPUT.json.
# Usage: web-bench.sh BUILD_DIR OUTPUT.json [SECONDS]
set -eu
build=$1 output=$2 seconds=${3:-10}
root=$(cd "$(dirname "$0")/.." && pwd)
for tool in emcmake node npm chromium; do
    if ! command -v "$tool" >/dev/null; then
        echo "web-bench: $tool is missing, so the page is not measured" >&2
        exit 3
    fi
done
emcmake cmake -S "$root/web" -B "$build/web-page" -DCMAKE_BUILD_TYPE=Release \
    -DORBITREL_SITE_DIR="$build/web-site"
cmake --build "$build/web-page" --parallel 8
"$root/tests/web/npm-ci.sh" "$build/web-node"
ORBITREL_WEB_DIR="$build/web-site" ORBITREL_NODE_MODULES="$build/web-node" \
    ORBITREL_CHROMIUM=$(command -v chromium) node "$root/bench/web_bench.mjs" "$output" "$seconds"
# Lighthouse, as locked in bench/lighthouse, without its install scripts; its scores join the JSON.
mkdir -p "$build/web-lighthouse"
cp "$root/bench/lighthouse/package.json" "$root/bench/lighthouse/package-lock.json" \
    "$build/web-lighthouse/"
(cd "$build/web-lighthouse" && npm ci --ignore-scripts --no-audit --no-fund)
ORBITREL_WEB_DIR="$build/web-site" ORBITREL_NODE_MODULES="$build/web-node" \
    ORBITREL_LIGHTHOUSE="$build/web-lighthouse" ORBITREL_CHROMIUM=$(command -v chromium) \
    node "$root/bench/web_lighthouse.mjs" "$output"
