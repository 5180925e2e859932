#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the release benchmarks and writes the table: the library and the ribbon against their
# peers on the CPU, then a whole display and the frame loop on the real freeglut and Mesa under
# a private Xvfb; then the goal rows again from builds by the other compilers and levels, and
# against the shared library. One line per stage; everything the tools print goes to a log in
# the build folder. Usage: bench.sh BUILD_DIR OUTPUT.md [SECONDS_OF_FRAMES]
set -eu
build=$(mkdir -p "$1" && cd "$1" && pwd) output=$2 seconds=${3:-5}  # absolute: the tools run elsewhere
root=$(cd "$(dirname "$0")/.." && pwd)
out=$build/bench-results
log=$out/bench.log
jobs=8
rm -rf "$out"
mkdir -p "$out"
: >"$log"

stage() {
    printf 'bench: %s\n' "$*"
    printf '\n==== %s\n' "$*" >>"$log"
}
# Runs a command with its output in the log; on failure, says so with the log's end.
logged() {
    if ! "$@" >>"$log" 2>&1; then
        printf 'bench: failed: %s\n' "$*" >&2
        tail -n 30 "$log" >&2
        printf 'bench: the whole output is in %s\n' "$log" >&2
        exit 1
    fi
}

started=$(date +%s)
stage "building the release benchmarks in $build (output in $log)"
[ -f "$build/CMakeCache.txt" ] ||
    logged cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORBITREL_BENCH=ON
logged cmake --build "$build" -j "$jobs" --target orbitrel_bench orbitrel_display_bench orbitrel \
    orbitrel_swapcounter orbitrel-export orbitrel_export_encode orbitrel_export_egl_floor orbitrel-saver
bench=$build/bench/orbitrel_bench
"$bench" --benchmark_list_tests 2>>"$log" >"$out/names"

# Instructions, which callgrind counts the same on a busy machine: each benchmark at 1 and at
# 11 fixed iterations, the difference divided by 10 being the work of one iteration.
if command -v valgrind >/dev/null; then
    stage "counting instructions under callgrind: $(wc -l <"$out/names") benchmarks, $jobs at a time"
    # shellcheck disable=SC2016  # expanded by the inner shell
    tr '\n' '\0' <"$out/names" | xargs -0 -P "$jobs" -I{} sh -c '
        counts=
        # A threaded benchmark, NAME/real_time/threads:N, is NAME/iterations:K/real_time/... at
        # a fixed count: filtered by NAME.
        name=${2%/real_time/threads:*}
        for n in 1 11; do
            c=$(ORBITREL_BENCH_ITERATIONS=$n valgrind --tool=callgrind \
                --callgrind-out-file=/dev/null "$1" --benchmark_filter="^$name(/|\$)" 2>&1 |
                sed -n "s/.*Collected : //p")
            counts="$counts $c"
        done
        set -- $counts
        printf "%s\t%s\n" "$0" $(( ($2 - $1) / 10 ))
    ' {} "$bench" {} >"$out/instructions.tsv"
else
    stage "valgrind is missing: no instruction counts, so no row reads as par"
fi

# Times: every benchmark a few times, interleaved so that a slow moment of the shared machine
# falls on different rows; then more repetitions only where the instruction counts leave a
# goal open, the verdict resting on the times alone.
time_pass() {
    repetitions=$1 file=$2
    shift 2
    logged "$bench" --benchmark_repetitions="$repetitions" --benchmark_min_time=0.05 \
        --benchmark_enable_random_interleaving=true "$@" \
        --benchmark_out="$out/$file" --benchmark_out_format=json
}
stage "timing every benchmark, 3 repetitions"
time_pass 3 cpu.json
open=$(python3 "$root/scripts/bench_table.py" --open-rows "$out")
if [ -n "$open" ]; then
    stage "timing the $(printf '%s\n' "$open" | wc -l) benchmarks of goals their instruction counts do not settle, 6 more repetitions"
    time_pass 6 cpu-more.json --benchmark_filter="^($(printf '%s\n' "$open" | paste -sd '|'))(/|\$)"
fi

# rotation() from outside: a program of its own, compiled as a user compiles it against the
# headers and the library's archives, whose ratio to glm must agree with the benchmark's.
stage "the rotation probe, built as a consumer builds it"
logged c++ -O3 -DNDEBUG -std=c++17 -I"$root/vectormatrix" -I"$root/randomizer" \
    "$root/bench/probe/rotation_probe.cpp" "$build/vectormatrix/libvectormatrix.a" \
    "$build/randomizer/librandomizer.a" -lGL -o "$out/rotation_probe"
"$out/rotation_probe" >"$out/rotation_probe.txt" 2>>"$log"

# The goal rows as consumers get them: bench/probe/goals_probe.cpp built by each compiler and
# level against the installed package, through pkg-config, as its users build; the last column
# against the shared library, installed from a build of its own.
stage "the goal rows from outside: the goals probe built six ways against the installed package"
for kind in static shared; do
    library_build=$build-$kind-library
    shared=OFF
    [ "$kind" = shared ] && shared=ON
    [ -f "$library_build/CMakeCache.txt" ] ||
        logged cmake -S "$root" -B "$library_build" -DCMAKE_BUILD_TYPE=Release \
            -DBUILD_SHARED_LIBS=$shared -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
            -DORBITREL_BENCH=OFF
    logged cmake --build "$library_build" -j "$jobs"
    logged cmake --install "$library_build" --prefix "$out/installed-$kind"
done
probe() {  # probe NAME LABEL PREFIX COMPILER FLAGS...
    name=$1 label=$2 prefix=$3
    shift 3
    mkdir -p "$out/goals/$name"
    printf '%s\n' "$label" >"$out/goals/$name/label"
    pc=$(find "$prefix" -name vectormatrix.pc)
    # shellcheck disable=SC2046  # pkg-config's words are meant to split
    logged "$@" -DNDEBUG -std=c++17 "$root/bench/probe/goals_probe.cpp" -o "$out/goals/$name/probe" \
        $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs vectormatrix)
    LD_LIBRARY_PATH=$(dirname "$(dirname "$pc")") "$out/goals/$name/probe" \
        >"$out/goals/$name/times.txt" 2>>"$log"
}
# Instructions per value of each side of each operation under callgrind, for the columns named:
# valgrind runs no AVX-512, so the -march=native column is counted as built for this CPU without
# it.
count() {  # count NAME: the instructions of the probe built for NAME's column, or its stand-in
    command -v valgrind >/dev/null || return 0
    "$root/scripts/probe_count.sh" "$out/goals/$1/probe" >"$out/goals/$1/instructions.txt"
}
probe 1-gcc-O2 "g++ -O2" "$out/installed-static" g++ -O2
probe 2-gcc-O3 "g++ -O3" "$out/installed-static" g++ -O3
probe 3-clang-O3 "clang++ -O3" "$out/installed-static" clang++ -O3
probe 4-gcc-O3-native "g++ -O3 -march=native" "$out/installed-static" g++ -O3 -march=native
probe 5-clang-O3-native "clang++ -O3 -march=native" "$out/installed-static" clang++ -O3 -march=native
probe 6-gcc-O3-shared "g++ -O3, shared library" "$out/installed-shared" g++ -O3
probe counted-native "g++ -O3 -march=native -mno-avx512f" "$out/installed-static" g++ -O3 -march=native \
    -mno-avx512f
probe counted-clang-native "clang++ -O3 -march=native -mno-avx512f" "$out/installed-static" \
    clang++ -O3 -march=native -mno-avx512f
count 2-gcc-O3
count counted-native
count counted-clang-native

# The same probe with Debian 13's g++ 14 at -O3 -march=native, in a fresh Debian 13 root of its
# own (scripts/bench_next.sh), where root can make one.
if [ "$(id -u)" -eq 0 ] || sudo -n true 2>/dev/null; then
    stage "the goal rows from outside with Debian 13's g++ 14 -O3 -march=native, in a Debian 13 root"
    mkdir -p "$out/goals/7-debian13"
    ORBITREL_FRESH_SUITE=trixie logged "$root/scripts/fresh-root.sh" scripts/bench_next.sh
    sed -n 's/^bench-next: label //p' "$log" | tail -n 1 >"$out/goals/7-debian13/label"
    sed -n 's/^bench-next: time //p' "$log" >"$out/goals/7-debian13/times.txt"
    sed -n 's/^bench-next: instructions //p' "$log" >"$out/goals/7-debian13/instructions.txt"
else
    stage "the Debian 13 column is left out: making its root needs root or sudo"
fi

# The goal rows from a build per column: each built whole by that compiler at that level, the
# peers with its plain flags, ours linked with the library as the project builds it there.
# The main build above is the g++ -O3 column against the static library.
goal_filter="^($(python3 "$root/scripts/bench_table.py" --goal-rows | paste -sd '|'))(/|\$)"
column() {  # column NAME LABEL CMAKE_ARGUMENTS...
    name=$1 label=$2
    shift 2
    stage "the goal rows built as $label, 6 repetitions"
    dir=$build-$name
    [ -f "$dir/CMakeCache.txt" ] ||
        logged cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release -DORBITREL_BENCH=ON \
            -DORBITREL_TESTS=OFF -DORBITREL_INSTALL=OFF "$@"
    logged cmake --build "$dir" -j "$jobs" --target orbitrel_bench
    mkdir -p "$out/columns/$name"
    printf '%s\n' "$label" >"$out/columns/$name/label"
    logged "$dir/bench/orbitrel_bench" --benchmark_repetitions=6 --benchmark_min_time=0.05 \
        --benchmark_enable_random_interleaving=true --benchmark_filter="$goal_filter" \
        --benchmark_out="$out/columns/$name/cpu.json" --benchmark_out_format=json
}
column gcc-O2 "g++ -O2" -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
column clang-O3 "clang++ -O3" -DCMAKE_CXX_COMPILER=clang++
column gcc-O3-shared "g++ -O3, shared library" -DCMAKE_CXX_COMPILER=g++ -DBUILD_SHARED_LIBS=ON

xvfb=
viewer=
cleanup() {
    [ -n "$viewer" ] && kill "$viewer" 2>/dev/null || true
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT INT TERM
# -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$out/display" 2>>"$log" &
xvfb=$!
for _ in $(seq 100); do [ -s "$out/display" ] && break; sleep 0.1; done
DISPLAY=:$(cat "$out/display")
export DISPLAY

stage "one whole display on Mesa under Xvfb, 3 repetitions"
logged "$build/bench/orbitrel_display_bench" --benchmark_repetitions=3 \
    --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true \
    --benchmark_out="$out/display.json" --benchmark_out_format=json

# The viewer itself, each frame's start (its glClear) and swap logged by the preloaded counter.
stage "the viewer's frame loop for $seconds s"
LD_PRELOAD="$build/tests/liborbitrel_swapcounter.so" ORBITREL_SWAP_TIMES="$out/swaps.bin" \
    ORBITREL_CLEAR_TIMES="$out/starts.bin" "$build/viewer/orbitrel" >>"$log" 2>&1 &
viewer=$!
sleep "$seconds"
kill "$viewer"
wait "$viewer" 2>/dev/null || true
viewer=

# The page: its own script builds it and the browser tests' packages; without emscripten, node
# or Chromium the table says so.
stage "the page in Chromium: draws, pacing and frames a second at CPU throttling 1x, 4x and 6x"
web_status=0
"$root/scripts/web-bench.sh" "$build" "$out/web.json" >>"$log" 2>&1 || web_status=$?
if [ "$web_status" -eq 3 ]; then
    stage "the page is left out: $(tail -n 1 "$log")"
elif [ "$web_status" -ne 0 ]; then
    printf 'bench: failed: scripts/web-bench.sh\n' >&2
    tail -n 30 "$log" >&2
    exit 1
fi

# orbitrel-export starts its own server; its table goes to $out/export.md for bench_table.py.
stage "orbitrel-export against its floors: every movie format at three sizes, WebP against GIF"
logged python3 "$root/scripts/bench_export.py" "$build" "$out"

# orbitrel-saver on servers of its own; its table goes to $out/saver.md.
stage "orbitrel-saver beside gears at 640x480, 1280x720 and 1920x1080: frames a second, processor, end"
logged python3 "$root/scripts/bench_saver.py" "$build" "$out"

stage "writing $output after $(($(date +%s) - started)) s"
if grep -q 'Library was built as DEBUG' "$log"; then
    echo "bench: note: the log's \"Library was built as DEBUG\" is Debian's libbenchmark, built" \
        "without NDEBUG; its checks run between the timed loops, which are compiled here with NDEBUG."
fi
python3 "$root/scripts/bench_table.py" "$out" "$output" "$build/compile_commands.json"
