#!/bin/sh
# SPDX-License-Identifier: MIT
# The goals probe (bench/probe/goals_probe.cpp) built by this machine's g++ at -O3 -march=native
# against the library built and installed by its CMake, as bench.sh builds its columns: meant for
# a fresh Debian 13 root (bench.sh runs it there through fresh-root.sh), whose g++ is 14. Prints
# "bench-next: label", "bench-next: time" lines as the probe prints them, and "bench-next:
# instructions" lines from a build without AVX-512, which valgrind does not run.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh next_bench >&2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S . -B "$work/build" -DCMAKE_BUILD_TYPE=Release -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
    >&2
cmake --build "$work/build" -j 8 >&2
cmake --install "$work/build" --prefix "$work/installed" >&2
flags=$(PKG_CONFIG_PATH="$work/installed/lib/pkgconfig" pkg-config --cflags --libs vectormatrix)
# shellcheck disable=SC2086  # pkg-config's words are meant to split
g++ -O3 -march=native -DNDEBUG -std=c++17 bench/probe/goals_probe.cpp -o "$work/probe" $flags
# shellcheck disable=SC2086
g++ -O3 -march=native -mno-avx512f -DNDEBUG -std=c++17 bench/probe/goals_probe.cpp \
    -o "$work/counted" $flags
echo "bench-next: label Debian 13 g++ $(g++ -dumpversion) -O3 -march=native"
"$work/probe" | sed 's/^/bench-next: time /'
scripts/probe_count.sh "$work/counted" | sed 's/^/bench-next: instructions /'
