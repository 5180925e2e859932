#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# arm64.sh REFERENCE: the library built for arm64 by its CMake with clang's cross compiler, run
# under qemu-aarch64-static. Debian's g++-aarch64-linux-gnu cannot be installed beside
# g++-multilib, which the i386 builds need; clang with -ffp-contract=fast contracts products into
# fused multiply-adds as GCC does by default on arm64.
# - the exactness checks, their inline parts built at -O0, -O2 and -O3 -march=armv8.2-a (and the
#   vector check with fused multiply-add), must find no difference;
# - the table of bits (tests/consumer/bits.cpp) built at -O0, -O2, -O3 and -O3
#   -march=armv8.2-a, each with and without -ffp-contract=fast, must equal REFERENCE, the table
#   of x86-64; and the viewer's ribbon must hash to its constant in each of those builds.
set -euo pipefail
reference=$1
source=$(cd "$(dirname "$0")" && pwd) project=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
cxx=(clang++ --target=aarch64-linux-gnu -std=c++17)

"${cxx[@]}" -shared -fPIC "$source/gl_stub.cpp" -o "$work/libGL.so"
cmake -S "$project" -B "$work/build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu \
    -DCMAKE_BUILD_TYPE=Release -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
    -DOpenGL_GL_PREFERENCE=LEGACY -DOPENGL_gl_LIBRARY="$work/libGL.so" \
    -DOPENGL_INCLUDE_DIR=/usr/include >/dev/null
cmake --build "$work/build" -j 4 >/dev/null
libraries=("$work/build/vectormatrix/libvectormatrix.a" "$work/build/randomizer/librandomizer.a"
    "$work/libGL.so" -pthread)
includes=(-I"$project/vectormatrix" -I"$project/randomizer")

run() {  # run NAME COMMAND...: the command's output in NAME.txt; its failure reported
    local name=$1
    shift
    "$@" > "$work/$name.txt" 2>&1 || { echo "arm64: $name failed:"; cat "$work/$name.txt"; return 1; }
}
export -f run
export work

# The exactness checks, built with the library's flags as their own folder is.
exactness=$project/tests/exactness
jobs=()
build() {  # build NAME FLAGS SOURCES...
    local name=$1 flags=$2
    shift 2
    # shellcheck disable=SC2086  # the flags are meant to split
    "${cxx[@]}" $flags -ffp-contract=off -Wall -Wextra "${includes[@]}" -I"$exactness" "$@" \
        -o "$work/$name" "${libraries[@]}"
}
build rotation -O2 "$exactness/rotation_exactness.cpp"
build reading -O2 "$exactness/reading_exactness.cpp"
jobs+=("rotation qemu-aarch64-static $work/rotation --quick --threads 4"
    "reading qemu-aarch64-static $work/reading --texts 50000 --threads 4")
for flags in -O0 -O2 "-O3 -march=armv8.2-a"; do
    tag=${flags// /}
    build "matrix$tag" "$flags" "$exactness/matrix_exactness.cpp"
    build "vector$tag" "$flags" "$exactness/vector_exactness.cpp" "$exactness/vector_plain.cpp"
    jobs+=("matrix$tag qemu-aarch64-static $work/matrix$tag --pairs 100000 --threads 2"
        "vector$tag qemu-aarch64-static $work/vector$tag --pairs 300000")
done
# shellcheck disable=SC2086
"${cxx[@]}" -O2 -ffp-contract=fast "${includes[@]}" -I"$exactness" "$exactness/vector_exactness.cpp" \
    "$exactness/vector_plain.cpp" -o "$work/vectorfused" "${libraries[@]}"
jobs+=("vectorfused qemu-aarch64-static $work/vectorfused --pairs 300000")

# The consumer's table and the figure, built as a consumer builds them.
"$reference" > "$work/reference.txt"
for level in -O0 -O2 -O3 "-O3 -march=armv8.2-a"; do
    for contract in "" -ffp-contract=fast; do
        flags="$level $contract"
        tag=${flags// /}
        # shellcheck disable=SC2086
        "${cxx[@]}" $flags "${includes[@]}" "$source/bits.cpp" -o "$work/bits$tag" "${libraries[@]}"
        # shellcheck disable=SC2086
        "${cxx[@]}" $flags "${includes[@]}" -I"$project/viewer" "$source/figure_hash.cpp" \
            "$project/viewer/figure.cpp" -o "$work/figure$tag" "${libraries[@]}"
        jobs+=("bits$tag qemu-aarch64-static $work/bits$tag"
            "figure$tag qemu-aarch64-static $work/figure$tag")
    done
done

printf '%s\n' "${jobs[@]}" | xargs -P 6 -I{} bash -c 'run {}' || failed=yes
for table in "$work"/bits*.txt; do
    if ! cmp -s "$work/reference.txt" "$table"; then
        echo "arm64: different bits in $(basename "$table" .txt):"
        diff "$work/reference.txt" "$table" | head -n 6 || true
        failed=yes
    fi
done
[[ -z ${failed:-} ]] || exit 1
echo "arm64: exactness checks exact; the same $(wc -l < "$work/reference.txt") results and the same figure in all 8 builds"
