#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs every benchmark once, one iteration each, and the table script on the result, so that
# none of them rots between runs of make bench; the display under a private Xvfb. Times mean
# nothing here. Usage: smoke.sh BENCH_BUILD_DIR TABLE_SCRIPT COMPILE_COMMANDS
set -eu
dir=$1 table=$2 commands=$3
work=$dir/smoke
rm -rf "$work"
mkdir -p "$work"

ORBITREL_BENCH_ITERATIONS=1 "$dir/orbitrel_bench" --benchmark_out="$work/cpu.json" \
    --benchmark_out_format=json >"$work/cpu.txt" 2>&1
python3 "$table" "$work" "$work/table.md" "$commands" >/dev/null
grep -q '^| vector/add | .* | glm | ' "$work/table.md"
"$dir/orbitrel_goals_probe" inverse glm 1

xvfb=
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; true' EXIT INT TERM
# -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 640x480x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$work/display") "$dir/orbitrel_display_bench" --benchmark_min_time=0 >"$work/display.txt" 2>&1
kill "$xvfb"
wait "$xvfb" 2>/dev/null || true
xvfb=
echo "every benchmark ran once"
