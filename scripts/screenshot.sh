#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the README's pictures with orbitrel-export, which needs no display of its own:
# docs/orbitrel-3d.png (the start-up view) and docs/orbitrel-top.png (key 2) after FRAMES
# frames (default 60).
set -euo pipefail
tool=$1 frames=${FRAMES:-60} out=${2:-docs}
mkdir -p "$out"
"$tool" --frames "$frames" "$out/orbitrel-3d.png"
"$tool" --frames "$frames" --keys 2 "$out/orbitrel-top.png"
echo "wrote $out/orbitrel-3d.png and $out/orbitrel-top.png"
