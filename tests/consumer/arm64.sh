#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# arm64.sh REFERENCE: the library built for arm64 by its CMake with Debian's cross compilers,
# GCC's (aarch64-linux-gnu-g++) and clang's, and run under qemu-aarch64-static. GCC contracts
# products into fused multiply-adds by default on arm64, even under -std=c++17; clang does so
# with -ffp-contract=fast. For each compiler:
# - the exactness checks, their inline parts built at -O0, -O2, -O3 and -O3 -march=armv8.2-a
#   (and the vector check with fused multiply-add), must find no difference;
# - the table of bits (tests/consumer/bits.cpp) built at -O0, -O2, -O3 and -O3
#   -march=armv8.2-a, each with and without contraction, must equal REFERENCE, the table of
#   x86-64; and the viewer's ribbon must hash to its constant in each of those builds.
set -euo pipefail
reference=$1
source=$(cd "$(dirname "$0")" && pwd) project=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QEMU_LD_PREFIX=/usr/aarch64-linux-gnu
includes=(-I"$project/vectormatrix" -I"$project/randomizer")
exactness=$project/tests/exactness
"$reference" > "$work/reference.txt"
jobs=()

# compiler NAME: the compiler's command in cxx, the flags that set its contraction apart from
# its default in contract_other, and the flags the library's own folders add in own_flags.
compiler() {
    case $1 in
    gcc)
        cxx=(aarch64-linux-gnu-g++ -std=c++17)
        cmake_compiler=(-DCMAKE_CXX_COMPILER=aarch64-linux-gnu-g++)
        contract_other=-ffp-contract=off
        own_flags=(-ffp-contract=off -fno-tree-slp-vectorize)
        ;;
    clang)
        cxx=(clang++ --target=aarch64-linux-gnu -std=c++17)
        cmake_compiler=(-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_COMPILER_TARGET=aarch64-linux-gnu)
        contract_other=-ffp-contract=fast
        own_flags=(-ffp-contract=off)
        ;;
    esac
}

# builds NAME: the library and every program of the checks, built by compiler NAME into
# $work/NAME; their runs added to jobs.
builds() {
    local name=$1 dir=$work/$1
    compiler "$name"
    mkdir "$dir"
    "${cxx[@]}" -shared -fPIC "$source/gl_stub.cpp" -o "$dir/libGL.so"
    cmake -S "$project" -B "$dir/build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=aarch64 \
        "${cmake_compiler[@]}" -DCMAKE_BUILD_TYPE=Release -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
        -DOpenGL_GL_PREFERENCE=LEGACY -DOPENGL_gl_LIBRARY="$dir/libGL.so" \
        -DOPENGL_INCLUDE_DIR=/usr/include >/dev/null
    cmake --build "$dir/build" -j 4 >/dev/null
    libraries=("$dir/build/vectormatrix/libvectormatrix.a" "$dir/build/randomizer/librandomizer.a"
        "$dir/libGL.so" -pthread)

    # The exactness checks, built with the library's flags as their own folder is.
    check() {  # check PROGRAM FLAGS SOURCES...
        local program=$1 flags=$2
        shift 2
        # shellcheck disable=SC2086  # the flags are meant to split
        "${cxx[@]}" $flags "${own_flags[@]}" -Wall -Wextra "${includes[@]}" -I"$exactness" "$@" \
            -o "$dir/$program" "${libraries[@]}"
    }
    check rotation -O2 "$exactness/rotation_exactness.cpp"
    check reading -O2 "$exactness/reading_exactness.cpp"
    jobs+=("$name/rotation --quick --threads 4" "$name/reading --texts 50000 --threads 4")
    local flags tag
    for flags in -O0 -O2 -O3 "-O3 -march=armv8.2-a"; do
        tag=${flags// /}
        check "matrix$tag" "$flags" "$exactness/matrix_exactness.cpp"
        check "vector$tag" "$flags" "$exactness/vector_exactness.cpp" "$exactness/vector_plain.cpp"
        jobs+=("$name/matrix$tag --pairs 100000 --threads 2" "$name/vector$tag --pairs 300000")
    done
    "${cxx[@]}" -O2 -ffp-contract=fast "${includes[@]}" -I"$exactness" \
        "$exactness/vector_exactness.cpp" "$exactness/vector_plain.cpp" -o "$dir/vectorfused" \
        "${libraries[@]}"
    jobs+=("$name/vectorfused --pairs 300000")

    # The consumer's table and the figure, built as a consumer builds them.
    local level contract
    for level in -O0 -O2 -O3 "-O3 -march=armv8.2-a"; do
        for contract in "" "$contract_other"; do
            flags="$level $contract"
            tag=${flags// /}
            # shellcheck disable=SC2086
            "${cxx[@]}" $flags "${includes[@]}" "$source/bits.cpp" -o "$dir/bits$tag" "${libraries[@]}"
            # shellcheck disable=SC2086
            "${cxx[@]}" $flags "${includes[@]}" -I"$project/viewer" "$source/figure_hash.cpp" \
                "$project/viewer/figure.cpp" -o "$dir/figure$tag" "${libraries[@]}"
            jobs+=("$name/bits$tag" "$name/figure$tag")
        done
    done
}
builds gcc
builds clang

run() {  # run PROGRAM ARGUMENTS...: the output in PROGRAM.txt; a failure reported
    local program=$1
    shift
    qemu-aarch64-static "$work/$program" "$@" > "$work/$program.txt" 2>&1 ||
        { echo "arm64: $program failed:"; cat "$work/$program.txt"; return 1; }
}
export -f run
export work
printf '%s\n' "${jobs[@]}" | xargs -P 6 -I{} bash -c 'run {}' || failed=yes
tables=("$work"/*/bits*.txt)
for table in "${tables[@]}"; do
    if ! cmp -s "$work/reference.txt" "$table"; then
        echo "arm64: different bits in ${table#"$work"/}:"
        diff "$work/reference.txt" "$table" | head -n 6 || true
        failed=yes
    fi
done
[[ -z ${failed:-} ]] || exit 1
echo "arm64: exactness checks exact; the same $(wc -l < "$work/reference.txt") results and the same" \
    "figure in all ${#tables[@]} builds"
