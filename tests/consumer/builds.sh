#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# builds.sh [REFERENCE]: the library built as strangers build it, each build consumed by
# tests/consumer/bits.cpp, whose table must equal REFERENCE's (the table built with the project's
# own flags) and hash to the one table's constant:
# - the library by g++ and by clang++, each consumed by both at -O2, -O3 -march=native and -O3
#   -march=x86-64-v3 -ffp-contract=fast;
# - -march options in the library's own flags, with g++ and clang++;
# - link-time optimisation: libraries built with CMAKE_INTERPROCEDURAL_OPTIMIZATION or -flto in
#   their flags, consumed by LTO programs with -march=native, -march=haswell and fused
#   multiply-add with contraction, with either compiler;
# - a parent project that takes the library by add_subdirectory (IPO on, -march on its own
#   target) and by FetchContent (-march in CMAKE_CXX_FLAGS);
# - clang++ with libc++, the library and the program;
# - the Debug build type (the debug preset), which also builds and runs the exactness checks at
#   -O0;
# - a program of vectors alone linked fully static, with no libGL, through pkg-config --static.
# With no argument, the same without REFERENCE: the tables are held to the constant alone.
# Every build and consumer that differs or fails is named; the status is non-zero if any did.
set -euo pipefail
source=$(cd "$(dirname "$0")" && pwd) project=$(cd "$(dirname "$0")/../.." && pwd)
# sha256 of the one table that every build of bits.cpp prints, on every target.
table_sha256=e349788b156b8f25cca9d4b02052f04ef293e749aa8acde9c91677bd3fca9f68
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
jobs=${ORBITREL_BUILD_JOBS:-4}

if [[ $# -gt 0 ]]; then
    "$1" > "$work/reference.txt"
    [[ $(sha256sum < "$work/reference.txt" | cut -d' ' -f1) == "$table_sha256" ]] ||
        { echo "the project's own table does not hash to the constant in $0"; exit 1; }
fi

failures=()
fail() {
    failures+=("$*")
    echo "FAILED: $*"
}

# library NAME CMAKE-ARGUMENTS...: the library alone, built by its CMake and installed into
# $work/NAME; a failure is named and leaves no install.
library() {
    local name=$1
    shift
    if cmake -S "$project" -B "$work/$name-build" -DCMAKE_BUILD_TYPE=Release \
        -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF -DCMAKE_INSTALL_PREFIX="$work/$name" "$@" \
        >"$work/$name.log" 2>&1 &&
        cmake --build "$work/$name-build" -j "$jobs" >>"$work/$name.log" 2>&1 &&
        cmake --install "$work/$name-build" >>"$work/$name.log" 2>&1; then
        return 0
    fi
    tail -n 5 "$work/$name.log"
    fail "library $name ($*)"
    return 1
}

# same TABLE WHAT: TABLE is the one table, or WHAT is named with the first lines that differ.
same() {
    if [[ $(sha256sum < "$1" | cut -d' ' -f1) != "$table_sha256" ]]; then
        [[ -f $work/reference.txt ]] && diff "$work/reference.txt" "$1" | head -n 6
        fail "$2: another table ($(wc -l < "$1") lines)"
    fi
}

# consumer LIBRARY COMMAND...: bits.cpp built by COMMAND against the install of LIBRARY through
# pkg-config, run, and its table held to the one table.
consumer() {
    local name=$1
    shift
    local out=$work/bits-$name-$(printf '%s' "$*" | tr -c 'A-Za-z0-9' _)
    local flags
    flags=$(PKG_CONFIG_PATH="$work/$name/lib/pkgconfig" pkg-config --cflags --libs vectormatrix)
    # shellcheck disable=SC2086  # the command and pkg-config's words are meant to split
    if ! "$@" -std=c++17 "$source/bits.cpp" -o "$out" $flags >"$out.log" 2>&1; then
        head -n 5 "$out.log"
        fail "$* against library $name: does not build"
        return
    fi
    grep -q 'Wodr\|One Definition Rule' "$out.log" && fail "$* against library $name: $(grep -m1 'Wodr\|One Definition' "$out.log")"
    if ! "$out" >"$out.txt"; then
        fail "$* against library $name: ends with status $?"
        return
    fi
    same "$out.txt" "$* against library $name"
    echo "consumer: $* against library $name: the one table"
}

# Every pair of compilers: the library built by one with its own flags, the program by the other
# or the same at -O2, for the host's CPU, and for x86-64-v3 with contraction.
for compiler in g++ clang++; do
    if library "plain-$compiler" -DCMAKE_CXX_COMPILER=$compiler; then
        for program in g++ clang++; do
            consumer "plain-$compiler" $program -O2
            consumer "plain-$compiler" $program -O3 -march=native
            consumer "plain-$compiler" $program -O3 -march=x86-64-v3 -ffp-contract=fast
        done
    fi
done

march_gcc_ok=0 march_clang_ok=0
library march-gcc -DCMAKE_CXX_COMPILER=g++ -DCMAKE_CXX_FLAGS=-march=native && march_gcc_ok=1
library march-clang -DCMAKE_CXX_COMPILER=clang++ "-DCMAKE_CXX_FLAGS=-march=x86-64-v3 -mavx" &&
    march_clang_ok=1
if ((march_gcc_ok)); then
    consumer march-gcc g++ -O2 -march=native
    consumer march-gcc g++ -O3
fi
if ((march_clang_ok)); then
    consumer march-clang clang++ -O3 -march=x86-64-v3 -ffp-contract=fast
fi

for compiler in g++ clang++; do
    if library "ipo-$compiler" -DCMAKE_CXX_COMPILER=$compiler -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON; then
        consumer "ipo-$compiler" $compiler -O3 -flto -march=native
        consumer "ipo-$compiler" $compiler -O2 -flto -march=haswell
        consumer "ipo-$compiler" $compiler -O3 -flto -mfma -ffp-contract=fast
        consumer "ipo-$compiler" $compiler -O2
    fi
done
if library flto-gcc -DCMAKE_CXX_COMPILER=g++ "-DCMAKE_CXX_FLAGS=-flto -march=native"; then
    consumer flto-gcc g++ -O3 -flto -march=native -ffp-contract=fast
fi

if library libcxx -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++; then
    consumer libcxx clang++ -stdlib=libc++ -O2
    consumer libcxx clang++ -stdlib=libc++ -O3 -march=native -ffp-contract=fast
fi

# A parent project: the library by add_subdirectory with IPO on and -march on the program's own
# target, or by FetchContent with -march in CMAKE_CXX_FLAGS.
parent() {
    local name=$1 how=$2 compiler=$3
    shift 3
    mkdir -p "$work/$name"
    {
        echo 'cmake_minimum_required(VERSION 3.25)'
        echo 'project(parent LANGUAGES CXX)'
        echo 'set(CMAKE_CXX_STANDARD 17)'
        if [[ $how == add_subdirectory ]]; then
            echo "add_subdirectory(\"$project\" orbitrel)"
        else
            echo 'include(FetchContent)'
            echo "FetchContent_Declare(orbitrel SOURCE_DIR \"$project\")"
            echo 'FetchContent_MakeAvailable(orbitrel)'
        fi
        echo "add_executable(bits \"$source/bits.cpp\")"
        echo 'target_link_libraries(bits PRIVATE vectormatrix::vectormatrix)'
        echo "target_compile_options(bits PRIVATE ${PARENT_TARGET_FLAGS:-})"
    } > "$work/$name/CMakeLists.txt"
    if ! { cmake -S "$work/$name" -B "$work/$name/build" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER="$compiler" "$@" >"$work/$name.log" 2>&1 &&
        cmake --build "$work/$name/build" -j "$jobs" >>"$work/$name.log" 2>&1; }; then
        tail -n 5 "$work/$name.log"
        fail "parent project $name ($how, $compiler $*)"
        return
    fi
    grep -q 'Wodr\|One Definition Rule' "$work/$name.log" && fail "parent project $name: -Wodr"
    if ! "$work/$name/build/bits" >"$work/$name.txt"; then
        fail "parent project $name: bits ends with status $?"
        return
    fi
    same "$work/$name.txt" "parent project $name"
    echo "consumer: parent project $name ($how, $compiler $*): the one table"
}
PARENT_TARGET_FLAGS=-march=x86-64-v3 parent subdirectory-gcc add_subdirectory g++ \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
PARENT_TARGET_FLAGS=-march=x86-64-v3 parent subdirectory-clang add_subdirectory clang++ \
    -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
parent fetch-gcc FetchContent g++ -DCMAKE_CXX_FLAGS=-march=native
parent fetch-clang FetchContent clang++ "-DCMAKE_CXX_FLAGS=-march=native -flto"

# The Debug build type, as the debug preset configures it: the library at -O0 with its
# exactness checks, each run on a bounded share of its inputs, and the table.
# Only the exactness checks are built from this configure: the other tests' parts may be missing
# (another suite's packages), which CI would otherwise make an error.
if env -u CI cmake -S "$project" -B "$work/debug" -DCMAKE_BUILD_TYPE=Debug -DORBITREL_VIEWER=OFF \
    -DORBITREL_INSTALL=OFF >"$work/debug.log" 2>&1 &&
    cmake --build "$work/debug" -j "$jobs" --target orbitrel_rotation_exactness \
        orbitrel_reading_exactness orbitrel_matrix_exactness orbitrel_vector_exactness \
        >>"$work/debug.log" 2>&1; then
    exactness=$work/debug/tests/exactness
    for check in "rotation --quick --spins 200000 --threads $jobs" \
        "reading --texts 100000 --threads $jobs" "matrix --pairs 200000 --threads $jobs" \
        "vector --pairs 500000"; do
        # shellcheck disable=SC2086  # the check's arguments are meant to split
        if ! "$exactness/orbitrel_${check%% *}_exactness" ${check#* } \
            >"$work/debug-${check%% *}.txt" 2>&1; then
            head -n 12 "$work/debug-${check%% *}.txt"
            fail "the ${check%% *} exactness check at -O0 (Debug)"
        else
            echo "debug: the ${check%% *} exactness check at -O0 finds no difference"
        fi
    done
else
    tail -n 5 "$work/debug.log"
    fail "the exactness checks in the Debug build"
fi
if library debug -DCMAKE_BUILD_TYPE=Debug; then
    consumer debug g++ -O0
    consumer debug clang++ -O2 -march=native
fi

# Vectors alone, fully static, through pkg-config --static: no libGL (which has no archive).
if library plain -DBUILD_SHARED_LIBS=OFF; then
    flags=$(PKG_CONFIG_PATH="$work/plain/lib/pkgconfig" pkg-config --static --cflags --libs vectormatrix)
    # shellcheck disable=SC2086
    if g++ -std=c++17 -static "$source/vectors.cpp" -o "$work/vectors-static" $flags \
        >"$work/vectors-static.log" 2>&1 && "$work/vectors-static"; then
        echo "static: a program of vectors alone links with -static, without libGL"
    else
        head -n 5 "$work/vectors-static.log"
        fail "g++ -static with pkg-config --static: a program of vectors alone"
    fi
fi

if [[ ${#failures[@]} -gt 0 ]]; then
    printf 'differs or fails: %s\n' "${failures[@]}"
    exit 1
fi
echo "builds: every build prints the one table"
