#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# consume.sh WORK PREFIX [ROOT]: the consumer project against the library installed in PREFIX,
# as its users build it: through find_package and through pkg-config, each with the shared
# libraries (the default, when they are installed) and with the archives, and a shared object
# of its own that links the archives, and a program of the vectors alone linked with
# --as-needed. Installed into a prefix, each finds the shared libraries of that install with no
# LD_LIBRARY_PATH. ROOT is given when the files were configured for /usr but unpacked into
# ROOT/usr (a DESTDIR install, a package's contents): pkg-config then works as it does in a
# sysroot, and its flags must name the plain /usr paths.
set -euo pipefail
work=$1 prefix=$2 root=${3:-}
source=$(cd "$(dirname "$0")" && pwd)
fail() {
    echo "consume: $*" >&2
    exit 1
}
needs() {  # needs FILE: the library's shared objects FILE loads, one a line
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(lib\(vectormatrix\|randomizer\)\.so[^]]*\)\]/\1/p'
}

pcfile=$(find "$prefix" -name vectormatrix.pc)
pcdir=$(dirname "$pcfile")
libdir=$(dirname "$pcdir")
shared=
[[ -e $libdir/libvectormatrix.so ]] && shared=yes
# Files configured for /usr but unpacked elsewhere have no run paths (the loader finds them in
# /usr): the loader is told where they are. An install into a prefix must start on its own.
unset LD_LIBRARY_PATH
[[ -z $root ]] || export LD_LIBRARY_PATH=$libdir
export PKG_CONFIG_PATH=$pcdir
# from_prefix FILE: FILE loads the library's shared objects from this install, not from any
# other on the machine
from_prefix() {
    local loaded path
    loaded=$(ldd "$1") || fail "ldd $1 failed"
    for library in libvectormatrix.so.0 librandomizer.so.0; do
        path=$(sed -n "s/^\s*$library => \(.*\) (0x[0-9a-f]*)$/\1/p" <<<"$loaded")
        [[ -n $path && $(realpath "$path") == $(realpath "$libdir/$library") ]] ||
            fail "$1 does not load $library from $libdir: $(grep "$library" <<<"$loaded")"
    done
}
if [[ -n $root ]]; then
    include=$(pkg-config --cflags vectormatrix)
    [[ $include == "-I/usr/include/vectormatrix " || $include == "-I/usr/include/vectormatrix" ]] ||
        fail "pkg-config --cflags prints '$include' for the /usr layout"
    export PKG_CONFIG_SYSROOT_DIR=$root PKG_CONFIG_ALLOW_SYSTEM_LIBS=1
fi

rm -rf "$work"
for kind in default static; do
    build=$work/cmake-$kind
    option=()
    [[ $kind == static ]] && option=(-Dvectormatrix_USE_STATIC_LIBS=ON)
    cmake -S "$source" -B "$build" -DCMAKE_PREFIX_PATH="$prefix" "${option[@]}" >/dev/null
    found=$(sed -n 's/^vectormatrix_DIR:PATH=//p' "$build/CMakeCache.txt")
    [[ $found == "$prefix"/* ]] || fail "find_package took the package from $found, not $prefix"
    cmake --build "$build" >/dev/null
    "$build/consumer"
    "$build/consumer_host"
    "$build/consumer_vectors"
    if [[ $kind == default && -n $shared ]]; then
        [[ $(needs "$build/consumer") == *libvectormatrix.so.0* ]] ||
            fail "find_package's default is not the shared library"
        from_prefix "$build/consumer"
        from_prefix "$build/consumer_host"
        [[ $(needs "$build/consumer_vectors") == libvectormatrix.so.0 ]] ||
            fail "consumer_vectors loads $(needs "$build/consumer_vectors"), not libvectormatrix.so.0 alone"
        from_prefix "$build/consumer_vectors"
    else
        for file in "$build/consumer" "$build/libconsumer_plugin.so" "$build/consumer_vectors"; do
            [[ -z $(needs "$file") ]] || fail "$file loads $(needs "$file"), not the archives"
        done
    fi
done

mkdir -p "$work/pc"
# shellcheck disable=SC2046  # pkg-config's words are meant to split
c++ -std=c++17 "$source/main.cpp" "$source/checks.cpp" -o "$work/pc/consumer" \
    $(pkg-config --cflags --libs vectormatrix)
"$work/pc/consumer"
if [[ -n $shared ]]; then
    [[ $(needs "$work/pc/consumer") == *libvectormatrix.so.0* ]] ||
        fail "pkg-config's default is not the shared library"
    from_prefix "$work/pc/consumer"
    # shellcheck disable=SC2046
    c++ -std=c++17 "$source/vectors.cpp" -o "$work/pc/vectors" -Wl,--as-needed \
        $(pkg-config --cflags --libs vectormatrix)
    "$work/pc/vectors"
    [[ $(needs "$work/pc/vectors") == libvectormatrix.so.0 ]] ||
        fail "vectors loads $(needs "$work/pc/vectors"), not libvectormatrix.so.0 alone"
    from_prefix "$work/pc/vectors"
    # The archives, as docs/library.md says to ask for them; a program that does not draw needs no GL.
    # shellcheck disable=SC2046
    c++ -std=c++17 "$source/main.cpp" "$source/checks.cpp" -o "$work/pc/consumer-static" \
        $(pkg-config --cflags vectormatrix) -Wl,-Bstatic $(pkg-config --static --libs vectormatrix) \
        -Wl,-Bdynamic
    "$work/pc/consumer-static"
    [[ -z $(needs "$work/pc/consumer-static") ]] || fail "-Wl,-Bstatic still loads the shared library"
fi
echo "consume: $prefix through find_package and pkg-config${shared:+, shared and static}"
