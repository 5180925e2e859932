#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The installed package as its users meet it:
# - installed into a plain prefix; a shared build with its programs into a home-like prefix,
#   where they start without LD_LIBRARY_PATH; and, from a library-only build of shared
#   libraries configured for /usr (Debian's multiarch libdir), into a DESTDIR; the consumer
#   builds against each through find_package and through pkg-config (consume.sh);
# - the table of bits printed by tests/consumer/bits.cpp, built against the plain install with
#   g++ and clang++ at -O0, -O2 and -O3, with and without -march=native and -ffp-contract=fast,
#   must equal the table of the same program built with the project's own flags; so must the
#   table of the program linked with the shared libraries, built with each compiler;
# - so must the table built for i386 against the library as its CMake builds it with -m32, by
#   g++ and clang++ at -O0, -O2 and -O3, with Debian's default x87 maths and with SSE2 maths;
# - beside each table, the viewer's ribbon (tests/consumer/figure_hash.cpp) must hash to its
#   constant;
# - so must the table built for AVX-512 (where the CPU has it), for Haswell (fused multiply-add;
#   under qemu on a CPU without it), and
#   with the plain forms of other targets (ORBITREL_VECTORMATRIX_PORTABLE), with either compiler.
set -euo pipefail
build=$1 reference=$2
source=$(cd "$(dirname "$0")" && pwd) project=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/home" >/dev/null
test -f "$work/home/include/vectormatrix/vectormatrix.h"
test -f "$work/home/include/vectormatrix/randomizer.h"
"$source/consume.sh" "$work/home-consumer" "$work/home"

# A shared build, with its programs, installed as docs/library.md says into a home: another prefix
# than the configured one, which the loader does not search. Each file that loads the library
# starts without LD_LIBRARY_PATH: the consumers (consume.sh) and the installed programs.
cmake -S "$project" -B "$work/shared-build" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
    -DORBITREL_TESTS=OFF >/dev/null
cmake --build "$work/shared-build" -j 4 >/dev/null
home=$work/user/.local
cmake --install "$work/shared-build" --prefix "$home" >/dev/null
"$source/consume.sh" "$work/shared-consumer" "$home"
env -u LD_LIBRARY_PATH -u DISPLAY "$home/bin/orbitrel-export" --frames 1 --size 64x48 "$work/shared.ppm"
[[ $(head -c 2 "$work/shared.ppm") == P6 ]] || { echo "the installed orbitrel-export wrote no picture"; exit 1; }
programs=0
while IFS= read -r program; do
    [[ $(head -c 4 "$program") == $'\x7fELF' ]] || continue
    programs=$((programs + 1))
    loaded=$(env -u LD_LIBRARY_PATH ldd "$program" |
        sed -n 's/^\s*lib\(vectormatrix\|randomizer\)\.so\.0 => \(.*\) (0x[0-9a-f]*)$/\2/p')
    [[ $(wc -l <<<"$loaded") -eq 2 ]] || { echo "$program does not load both shared libraries"; exit 1; }
    while read -r path; do
        [[ $(dirname "$(realpath "$path")") == $(realpath "$home/lib") ]] ||
            { echo "$program loads $path, not the one in $home/lib"; exit 1; }
    done <<<"$loaded"
done < <(find "$home" -type f -perm -u+x -not -name '*.so*')
[[ $programs -ge 2 ]] || { echo "the home install holds $programs programs, not the viewer's"; exit 1; }
# The screensaver module, outside bindir (libexec/xscreensaver), starts from its own run path.
# Its dark look wraps GL calls at link time, which reaches only the module's own objects: the
# libraries must make none of those calls.
saver=$(find "$home" -path '*/xscreensaver/orbitrel-saver' -type f)
[[ -n $saver ]] || { echo "the home install holds no orbitrel-saver"; exit 1; }
version=$(env -u LD_LIBRARY_PATH -u DISPLAY "$saver" -version) ||
    { echo "the installed orbitrel-saver does not start"; exit 1; }
[[ $version == "orbitrel-saver "* ]] || { echo "the installed orbitrel-saver -version printed '$version'"; exit 1; }
for library in "$home"/lib/lib{vectormatrix,randomizer}.so.0; do
    if nm -D --undefined-only "$library" | grep -wE 'gl(LineWidth|Color3f|ClearColor)'; then
        echo "$library calls the GL functions above, which orbitrel-saver's dark look wraps"
        exit 1
    fi
done

cmake -S "$project" -B "$work/system-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
    -DBUILD_SHARED_LIBS=ON -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF >/dev/null
cmake --build "$work/system-build" -j 4 >/dev/null
DESTDIR="$work/root" cmake --install "$work/system-build" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$work/system-build/CMakeCache.txt")
test -f "$work/root/usr/$libdir/pkgconfig/vectormatrix.pc"
test -f "$work/root/usr/$libdir/libvectormatrix.a"
test -f "$work/root/usr/$libdir/libvectormatrix.so.0"
test ! -e "$work/root/usr/bin/orbitrel"  # a library-only build installs no viewer
"$source/consume.sh" "$work/system-consumer" "$work/root/usr" "$work/root"
# The shared libraries export the declared API and nothing else: no helper of the sources, no
# instantiation of the standard library's templates. The header's inline code calls the
# functions it declares in vectormatrix_detail and reads its mask of all float bits.
api='^(c(Vector3|Matrix3|Spin|Line|Randomizer)::|vectormatrix_detail::([A-Za-z]+\(|allFloatBits$)|'
api+='(distance|angleBetween|randomDirection|[xyz]Rotation|translation|scaling|rotation|rotationBetween)\(|'
api+='operator(\*|<<|>>)\(|orbitrel_vectormatrix_(whole|halves)_[A-Za-z]+$)'
for library in vectormatrix randomizer; do
    exported=$(nm -D --defined-only -C "$work/root/usr/$libdir/lib$library.so.0" | cut -d' ' -f3-)
    [[ -n $exported ]] || { echo "lib$library.so.0 exports nothing"; exit 1; }
    if grep -Ev "$api" <<<"$exported"; then
        echo "lib$library.so.0 exports the names above, which are not the library's API"
        exit 1
    fi
done
# Binaries linked against an earlier build of soname 0 keep finding every name they may call.
while read -r library name; do
    grep -qx "$name" <<<"$(nm -D --defined-only "$work/root/usr/$libdir/$library" | awk '{print $3}')" ||
        { echo "$library no longer exports $name ($(c++filt "$name"))"; exit 1; }
done < <(grep -v '^#' "$source/exported_abi0.txt")
echo "consumer: both layouts ok (system libdir $libdir)"

cmake -S "$project" -B "$work/i386-build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-m32 \
    -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF >/dev/null
cmake --build "$work/i386-build" -j 4 >/dev/null
cmake --install "$work/i386-build" --prefix "$work/i386" >/dev/null

"$reference" > "$work/reference.txt"
static_flags=$(PKG_CONFIG_PATH="$work/home/lib/pkgconfig" pkg-config --cflags --libs vectormatrix)
shared_flags="-I$work/root/usr/include/vectormatrix -L$work/root/usr/$libdir -lvectormatrix -lrandomizer"
export LD_LIBRARY_PATH=$work/root/usr/$libdir
flags32=$(PKG_CONFIG_PATH="$work/i386/lib/pkgconfig" \
    PKG_CONFIG_LIBDIR=/usr/lib/i386-linux-gnu/pkgconfig:/usr/share/pkgconfig \
    pkg-config --cflags --libs vectormatrix)
combinations=()
for compiler in g++ clang++; do
    for level in -O0 -O2 -O3; do
        for linking in static shared; do
            for arch in "" -march=native; do
                for contract in "" -ffp-contract=fast; do
                    combinations+=("$linking $compiler $level $arch $contract")
                done
            done
        done
        for maths in "" "-msse2 -mfpmath=sse"; do
            combinations+=("i386 $compiler -m32 $level $maths")
        done
    done
    # Fused multiply-add whatever this CPU has: the header's fences against it must hold. And the
    # plain forms other targets get, whose guard against dropped float rounding GCC's -O2 needs.
    # Built for AVX-512, whose callers reach the entry points that store matrices whole (only
    # built, not run, on a CPU without it).
    combinations+=("static $compiler -O2 -march=skylake-avx512" "shared $compiler -O3 -march=skylake-avx512")
    for contract in "" -ffp-contract=fast; do
        combinations+=("static $compiler -O2 -march=haswell $contract")
        for arch in "" -march=haswell; do
            combinations+=("static $compiler -O2 $arch $contract -DORBITREL_VECTORMATRIX_PORTABLE")
        done
    done
done
check() {  # check "static|shared|i386 COMPILER FLAGS..."; prints nothing when the table matches
    local name=${1// /_} linking=${1%% *} command=${1#* } flags=$static_flags
    [[ $linking == shared ]] && flags=$shared_flags
    [[ $linking == i386 ]] && flags=$flags32
    # shellcheck disable=SC2086  # the combination and the flags are meant to split
    $command -std=c++17 "$source/bits.cpp" -o "$work/bits$name" $flags
    # The viewer's ribbon, built the same way, must hash to its constant.
    # shellcheck disable=SC2086
    $command -std=c++17 -I"$project/viewer" "$source/figure_hash.cpp" "$project/viewer/figure.cpp" \
        -o "$work/figure$name" $flags -lGL
    local emulate=()
    if [[ $command == *avx512* ]] && ! grep -qw avx512f /proc/cpuinfo; then
        return 0  # built and linked; this CPU cannot run it
    elif [[ $command == *-march=haswell* ]] && ! grep -qw fma /proc/cpuinfo; then
        emulate=(qemu-x86_64-static -cpu Haswell-noTSX)
    fi
    "${emulate[@]}" "$work/bits$name" > "$work/bits$name.txt"
    if ! cmp -s "$work/reference.txt" "$work/bits$name.txt"; then
        echo "different bits with $1:"
        diff "$work/reference.txt" "$work/bits$name.txt" | head -n 6
    fi
    "${emulate[@]}" "$work/figure$name" > "$work/figure$name.txt" ||
        { echo "different figure with $1:"; cat "$work/figure$name.txt"; }
}
export -f check
export work source project static_flags shared_flags flags32
failures=$(printf '%s\n' "${combinations[@]}" | xargs -P 8 -I{} bash -c 'check "{}"')
if [[ -n $failures ]]; then
    echo "$failures"
    exit 1
fi
echo "consumer: the same $(wc -l < "$work/reference.txt") results with all ${#combinations[@]} compilers, flags and linkings"
