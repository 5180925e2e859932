#!/usr/bin/env bash
# Renders the viewer under a private Xvfb to docs/orbitrel-3d.png (the start-up view) and
# docs/orbitrel-top.png after FRAMES frames (default 60). No display of your own is needed.
set -euo pipefail
tool=$1 frames=${FRAMES:-60} out=${2:-docs}
mkdir -p "$out"
work=$(mktemp -d)
exec 3> "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
display=:$(head -n1 "$work/display")
for view in perspective:3d top:top; do
    DISPLAY=$display "$tool" "$frames" "${view%:*}" "$work/shot.ppm"
    convert "$work/shot.ppm" "$out/orbitrel-${view#*:}.png"
    echo "wrote $out/orbitrel-${view#*:}.png"
done
