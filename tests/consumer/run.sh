#!/usr/bin/env bash
# Installs the build into a fresh prefix, then builds and runs the consumer against it twice:
# through find_package and through pkg-config.
set -euo pipefail
build=$1 source=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/prefix" >/dev/null
test -f "$work/prefix/include/vectormatrix/vectormatrix.h"
test -f "$work/prefix/include/vectormatrix/randomizer.h"
test -x "$work/prefix/bin/orbitrel"

cmake -S "$source" -B "$work/cmake" -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

libdir=$(dirname "$(find "$work/prefix" -name vectormatrix.pc)")
export PKG_CONFIG_PATH=$libdir
c++ -std=c++17 "$source/main.cpp" -o "$work/consumer-pc" $(pkg-config --cflags --libs vectormatrix)
"$work/consumer-pc"
