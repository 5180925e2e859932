#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of the Debian packages, each a CTest test: check.sh CHECK WORK_DIR [ARGS...]
#   build SOURCE      makes the packages with scripts/package.sh into WORK_DIR/dist and unpacks
#                     both into the fresh root WORK_DIR/root (the other checks' fixture)
#   reproducible SOURCE  a second build, in another folder and at another time, gives the
#                     same bytes in every package
#   lintian           no error and no warning from lintian
#   desktop           the desktop entry is valid, and its program and icon are in the package
#   metainfo          the AppStream metainfo is valid, alone and with the tree it describes
#   manpages          every manual page renders with man and passes mandoc's and lexgrog's checks
#   consumer SOURCE   the project SOURCE and its main.cpp build and run against the -dev package,
#                     through find_package and through pkg-config
#   export            the packaged orbitrel-export draws a picture, with no display given
set -euo pipefail
check=$1 work=$2
shift 2
root=$work/root
fail() {
    echo "$check: $*" >&2
    exit 1
}
# Fails with the command's output when it prints anything at all: warnings count.
silent() {
    local out
    out=$("$@" 2>&1) || fail "$* failed: $out"
    [[ -z $out ]] || fail "$*: $out"
}

case $check in
build)
    source=$1
    rm -rf "$work/dist" "$root"
    "$source/scripts/package.sh" "$work/build" "$work/dist"
    mkdir -p "$root"
    for deb in "$work"/dist/*.deb; do dpkg-deb -x "$deb" "$root"; done
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/build/CMakeCache.txt")
    arch=$(dpkg --print-architecture)
    for name in orbitrel libvectormatrix-dev; do
        [[ -f $work/dist/${name}_${version}_$arch.deb ]] || fail "no ${name}_${version}_$arch.deb"
    done
    ;;
reproducible)
    source=$1
    rm -rf "$work/again"
    "$source/scripts/package.sh" "$work/again/build" "$work/again/dist" >/dev/null
    for deb in "$work"/dist/*.deb; do
        again=$work/again/dist/$(basename "$deb")
        [[ -f $again ]] || fail "the second build made no $(basename "$deb")"
        cmp -s "$deb" "$again" && continue
        # Name the files that differ, to say where the build is not reproducible.
        for tree in first second; do mkdir -p "$work/again/$tree"; done
        dpkg-deb -R "$deb" "$work/again/first"
        dpkg-deb -R "$again" "$work/again/second"
        fail "$(basename "$deb") differs between two builds: $(diff -rq "$work/again/first" "$work/again/second")"
    done
    echo "reproducible: $(ls "$work"/dist/*.deb | wc -l) packages, the same bytes from two builds"
    rm -rf "$work/again"
    ;;
lintian)
    # As root, lintian says that it would rather not run as root: that line is no finding.
    out=$(lintian --fail-on error,warning --display-info "$work"/dist/*.deb 2>&1) ||
        fail "$out"
    echo "$out"
    ;;
desktop)
    entries=("$root"/usr/share/applications/*.desktop)
    [[ ${#entries[@]} -eq 1 && -f ${entries[0]} ]] || fail "not one desktop entry: ${entries[*]}"
    silent desktop-file-validate "${entries[0]}"
    exec=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "${entries[0]}")
    icon=$(sed -n 's/^Icon=//p' "${entries[0]}")
    [[ -x $root/usr/bin/$exec ]] || fail "Exec=$exec is not in /usr/bin"
    for file in scalable/apps/$icon.svg 48x48/apps/$icon.png 256x256/apps/$icon.png; do
        [[ -s $root/usr/share/icons/hicolor/$file ]] || fail "no icon $file"
    done
    for size in 16 22 24 32 48 64 128 256 512; do
        file=$root/usr/share/icons/hicolor/${size}x$size/apps/$icon.png
        identify -format '%wx%h' "$file" | grep -qx "${size}x$size" || fail "$file is not $size pixels"
    done
    ;;
metainfo)
    files=("$root"/usr/share/metainfo/*.metainfo.xml)
    [[ ${#files[@]} -eq 1 && -f ${files[0]} ]] || fail "not one metainfo file: ${files[*]}"
    appstreamcli validate --no-net "${files[0]}"
    appstreamcli validate-tree --no-net "$root"
    ;;
manpages)
    pages=("$root"/usr/share/man/man*/*)
    [[ -f ${pages[0]} ]] || fail "no manual page"
    for page in "${pages[@]}"; do
        silent mandoc -Tlint -W warning "$page"
        lexgrog "$page" >/dev/null || fail "lexgrog finds no whatis line in $page"
        text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>"$work/man-warnings")
        [[ ! -s $work/man-warnings ]] || fail "man warns about $page: $(cat "$work/man-warnings")"
        for heading in NAME SYNOPSIS DESCRIPTION "EXIT STATUS"; do
            grep -qx "$heading" <<<"$text" || fail "$page renders without $heading"
        done
        echo "$page: $(lexgrog "$page" | sed 's/^[^:]*: //')"
    done
    ;;
consumer)
    source=$1
    rm -rf "$work/consumer"
    cmake -S "$source" -B "$work/consumer/cmake" -DCMAKE_PREFIX_PATH="$root/usr" >/dev/null
    found=$(sed -n 's/^vectormatrix_DIR:PATH=//p' "$work/consumer/cmake/CMakeCache.txt")
    [[ $found == "$root"/usr/lib/* ]] || fail "find_package took the package from $found"
    cmake --build "$work/consumer/cmake" >/dev/null
    "$work/consumer/cmake/consumer"
    pcdir=$(dirname "$(find "$root/usr/lib" -name vectormatrix.pc)")
    flags=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags --libs vectormatrix)
    include=$(PKG_CONFIG_PATH=$pcdir pkg-config --cflags-only-I vectormatrix | sed 's/^-I//; s/ *$//')
    [[ $(realpath "$include") == "$root/usr/include/vectormatrix" ]] ||
        fail "pkg-config's headers are not the package's: $flags"
    # shellcheck disable=SC2086  # pkg-config's words are meant to split
    c++ -std=c++17 "$source/main.cpp" -o "$work/consumer/pc" $flags
    "$work/consumer/pc"
    ;;
export)
    rm -f "$work/export.png"
    env -u DISPLAY "$root/usr/bin/orbitrel-export" --frames 3 "$work/export.png"
    [[ $(identify -format '%wx%h' "$work/export.png") == 640x480 ]] ||
        fail "no 640 by 480 picture from the packaged orbitrel-export"
    ;;
*)
    fail "unknown check"
    ;;
esac
