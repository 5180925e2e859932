#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Renders the README's animation with orbitrel-export: one full period of the start-up figure
# as docs/orbitrel.gif, looping, 20 ms a frame. No display of your own is needed.
set -euo pipefail
tool=$1 out=${2:-docs}
mkdir -p "$out"
"$tool" "$out/orbitrel.gif"
echo "wrote $out/orbitrel.gif ($(stat -c %s "$out/orbitrel.gif") bytes)"
