#!/bin/sh
# Runs every benchmark of a release build and writes the table: the library and the ribbon
# against their peers on the CPU, then a whole display and the frame loop on the real freeglut
# and Mesa under a private Xvfb. Usage: bench.sh BUILD_DIR OUTPUT.md [SECONDS_OF_FRAMES]
set -eu
build=$1 output=$2 seconds=${3:-5}
out=$build/bench-results
rm -rf "$out"
mkdir -p "$out"

"$build/bench/orbitrel_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/cpu.json" --benchmark_out_format=json

# Instructions, which callgrind counts the same on a busy machine: each benchmark at 1 and at
# 11 fixed iterations, the difference divided by 10 being the work of one iteration.
if command -v valgrind >/dev/null; then
    "$build/bench/orbitrel_bench" --benchmark_list_tests | while read -r name; do
        counts=
        for n in 1 11; do
            c=$(ORBITREL_BENCH_ITERATIONS=$n valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                "$build/bench/orbitrel_bench" --benchmark_filter="^$name(/|\$)" 2>&1 |
                sed -n 's/.*Collected : //p')
            counts="$counts $c"
        done
        set -- $counts
        printf '%s\t%s\n' "$name" $(( ($2 - $1) / 10 ))
    done >"$out/instructions.tsv"
fi

xvfb=
viewer=
cleanup() {
    [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
# -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$out/display")
export DISPLAY

"$build/bench/orbitrel_display_bench" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/display.json" --benchmark_out_format=json

# The viewer itself, each frame's start (its glClear) and swap logged by the preloaded counter.
LD_PRELOAD="$build/tests/liborbitrel_swapcounter.so" ORBITREL_SWAP_TIMES="$out/swaps.bin" \
    ORBITREL_CLEAR_TIMES="$out/starts.bin" "$build/viewer/orbitrel" &
viewer=$!
sleep "$seconds"
kill "$viewer"
wait "$viewer" 2>/dev/null || true
viewer=

python3 "$(dirname "$0")/bench_table.py" "$out" "$output"
