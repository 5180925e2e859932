#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks of the Debian packages, each a CTest test: check.sh CHECK WORK_DIR [ARGS...]
#   build SOURCE      makes the packages of debian/ with scripts/package.sh into WORK_DIR/dist
#                     (umask 022, UTC, C.UTF-8) and unpacks them into the fresh root
#                     WORK_DIR/root (the other checks' fixture)
#   reproducible SOURCE  a second checkout of SOURCE, at a path of another depth with a space
#                     and an `=` in it, reached through a symlink, built under umask 002, a
#                     time zone 14 hours east, de_DE.UTF-8 (a decimal comma) and a clock nine
#                     days on, and without the build's tests (nocheck), gives the same bytes
#                     in every package
#   lintian           no error, warning or pedantic finding from lintian --pedantic
#   desktop           the desktop entry is valid, and its program and icon are in the package
#   metainfo          the AppStream metainfo is valid, alone and with the tree it describes
#   manpages          every manual page renders with man and passes mandoc's and lexgrog's checks
#   copyright         each file in the packages with a copyright notice of its own (Doxygen's
#                     scripts in the manual) is named, with that notice's years and holder, in
#                     the copyright file of its package
#   consumer SOURCE   the consumer project SOURCE builds and runs against the packages (shared,
#                     static, static in a shared object; find_package and pkg-config)
#   purge             the packages install with dpkg into a root of their own and purge to nothing
#   export            the packaged orbitrel-export draws a picture, with no display given
#   screensaver       orbitrel-screensaver's module, its XScreenSaver settings and its desktop
#                     entry are where the frameworks look, valid, and name the same program;
#                     the module links the shared libraries, whose packages it depends on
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
    # Under umask 022, UTC and a locale with a decimal point, the opposites of the second
    # build's in Package.reproducible.
    (
        umask 022
        TZ=UTC0 LC_ALL=C.UTF-8 "$source/scripts/package.sh" "$work/build" "$work/dist"
    )
    mkdir -p "$root"
    for deb in "$work"/dist/*.deb; do dpkg-deb -x "$deb" "$root"; done
    version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
    arch=$(dpkg --print-architecture)
    for name in orbitrel orbitrel-screensaver libvectormatrix-dev libvectormatrix0 librandomizer0; do
        [[ -f $work/dist/${name}_${version}_$arch.deb ]] || fail "no ${name}_${version}_$arch.deb"
    done
    [[ -f $work/dist/libvectormatrix-doc_${version}_all.deb ]] || fail "no libvectormatrix-doc_${version}_all.deb"
    ;;
reproducible)
    source=$1
    again=$work/again
    rm -rf "$again"
    # The checkout as a clone of its last commit, at the same commit, with the work tree's
    # changes not yet committed copied over it; a source without git history (which then
    # gives SOURCE_DATE_EPOCH) as a copy.
    # At a path with a space and an `=`, of another depth, built through a symlink to it.
    clone=$again/a\ dir=1/checkout/one/level/deeper
    (
        umask 002
        mkdir -p "$clone"
        if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
            git clone -q --shared --no-checkout "$source" "$clone"
            git -C "$clone" checkout -q --detach "$(git -C "$source" rev-parse HEAD)"
            cd "$source"
            git ls-files -z -d | (cd "$clone" && xargs -0r rm -f --)
            git ls-files -z -m -o --exclude-standard | while IFS= read -r -d '' file; do
                [[ -e $file ]] && cp --parents -P -- "$file" "$clone"
            done
        else
            tar -C "$source" --exclude='./build*' --exclude=./dist -cf - . | tar -C "$clone" -xf -
        fi
    )
    # A time zone written out, which needs no tzdata: 14 hours east, another date than UTC's
    # for most of the day. The clock nine days on, the files' times as they are (NO_FAKE_STAT),
    # so that make sees them made before its now. Without the build's tests, which the first
    # build ran: they must not reach the packages.
    (
        umask 002
        export TZ='<+14>-14' LC_ALL=de_DE.UTF-8 NO_FAKE_STAT=1 DEB_BUILD_OPTIONS=nocheck
        ln -s "a dir=1/checkout" "$again/link"
        faketime -f +9d "$again/link/one/level/deeper/scripts/package.sh" "$again/link/build" \
            "$again/dist"
    ) >"$again/build.log" 2>&1 || fail "the second build failed: $(cat "$again/build.log")"
    for deb in "$work"/dist/*.deb; do
        second=$again/dist/$(basename "$deb")
        [[ -f $second ]] || fail "the second build made no $(basename "$deb")"
        cmp -s "$deb" "$second" && continue
        # Name the archive members and the files that differ, to say where the build is not
        # reproducible.
        for tree in first second; do mkdir -p "$again/$tree"; done
        members=$(diff <(ar tv "$deb") <(ar tv "$second") || true)
        dpkg-deb -R "$deb" "$again/first"
        dpkg-deb -R "$second" "$again/second"
        fail "$(basename "$deb") differs between the two builds: ${members:-the same members} $(diff -rq --no-dereference "$again/first" "$again/second")"
    done
    echo "reproducible: $(ls "$work"/dist/*.deb | wc -l) packages, the same bytes from two checkouts built under different umasks, paths, time zones, locales and clocks, with and without the tests"
    rm -rf "$again"
    ;;
lintian)
    # As root, lintian says that it would rather not run as root: that line is no finding.
    out=$(lintian --pedantic --fail-on error,warning,pedantic --display-info "$work"/dist/*.deb 2>&1) ||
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
copyright)
    found=0
    while IFS= read -r file; do
        path=${file#"$root"/}
        package=$(cut -d/ -f4 <<<"$path")
        [[ $path == usr/share/doc/*/* ]] || fail "$path has a copyright notice, outside any package's doc folder"
        notice=$(sed -n 's/^ *Copyright (C) \(.*\) by \(.*\)$/\1 \2/p' "$file" | head -n 1)
        paragraph=$(awk -v RS= -v path="$path" 'index($0, "Files: ") == 1 && index($0, path)' \
            "$root/usr/share/doc/$package/copyright")
        [[ -n $paragraph ]] || fail "usr/share/doc/$package/copyright does not name $path"
        grep -qF "Copyright: $notice" <<<"$paragraph" ||
            fail "usr/share/doc/$package/copyright names $path without its notice '$notice'"
        found=$((found + 1))
    done < <(grep -rlI --exclude=copyright 'Copyright (C) .* by ' "$root")
    # Doxygen's scripts carry one; without it the search above has gone wrong.
    [[ $found -gt 0 ]] || fail "no file with a notice of its own, not even Doxygen's scripts"
    echo "copyright: $found files with a notice of their own, each named with it"
    ;;
consumer)
    "$1/consume.sh" "$work/consumer" "$root/usr" "$root"
    ;;
purge)
    # The packages installed with dpkg into an empty root of their own (the dependencies of
    # the system's own are not there: forced), then purged: nothing may stay.
    admin=$work/dpkg-root
    rm -rf "$admin"
    mkdir -p "$admin"/var/lib/dpkg/{info,updates,triggers}
    touch "$admin"/var/lib/dpkg/{status,available}
    debs=("$work"/dist/*.deb)
    dpkg --root="$admin" --force-depends -i "${debs[@]}" >/dev/null 2>&1 ||
        fail "dpkg cannot install the packages"
    names=()
    for deb in "${debs[@]}"; do names+=("$(dpkg-deb -f "$deb" Package)"); done
    for name in "${names[@]}"; do
        [[ $(dpkg-query --admindir="$admin/var/lib/dpkg" -W -f='${Status}' "$name") == "install ok installed" ]] ||
            fail "$name is not installed"
    done
    dpkg --root="$admin" --purge "${names[@]}" >/dev/null 2>&1 || fail "dpkg cannot purge the packages"
    left=$(find "$admin" -mindepth 1 -not -path "$admin/var" -not -path "$admin/var/lib" \
        -not -path "$admin/var/lib/dpkg" -not -path "$admin/var/lib/dpkg/*" -print)
    left+=$(find "$admin/var/lib/dpkg/info" -mindepth 1 -not -name format -print)
    [[ -z $left ]] || fail "left after the purge: $left"
    [[ -z $(dpkg-query --admindir="$admin/var/lib/dpkg" -W 2>/dev/null) ]] || fail "dpkg still knows packages"
    echo "purge: ${names[*]} installed and purged, nothing left"
    rm -rf "$admin"
    ;;
export)
    rm -f "$work/export.png"
    env -u DISPLAY LD_LIBRARY_PATH="$(dirname "$(find "$root/usr/lib" -name libvectormatrix.so.0)")" \
        "$root/usr/bin/orbitrel-export" --frames 3 "$work/export.png"
    [[ $(identify -format '%wx%h' "$work/export.png") == 640x480 ]] ||
        fail "no 640 by 480 picture from the packaged orbitrel-export"
    ;;
screensaver)
    program=$root/usr/libexec/xscreensaver/orbitrel-saver
    [[ -x $program ]] || fail "no $program"
    # It links the shared libraries of the packages beside it, depends on each library's
    # package (named after its SONAME, through its symbols file) and finds them in the
    # libdir /usr's loader searches, with no run path of its own.
    depends=$(dpkg-deb -f "$work"/dist/orbitrel-screensaver_*.deb Depends)
    needed=$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p')
    sonames=0
    while IFS= read -r library; do
        soname=$(readelf -d "$library" | sed -n 's/.*(SONAME).*\[\(.*\)\]$/\1/p')
        grep -qxF "$soname" <<<"$needed" || fail "orbitrel-saver does not link $soname"
        package=${soname%%.so.*}${soname##*.so.}
        listed="(^|, )$package( |,|$)"
        [[ $depends =~ $listed ]] || fail "orbitrel-screensaver does not depend on $package: $depends"
        sonames=$((sonames + 1))
    done < <(find "$root/usr/lib" -name 'lib*.so.*' -type f)
    [[ $sonames -eq 2 ]] || fail "$sonames shared libraries in the packages, not 2"
    runpath=$(readelf -d "$program" | grep -E '\((RUNPATH|RPATH)\)' || true)
    [[ -z $runpath ]] || fail "orbitrel-saver carries a run path: $runpath"
    version=$(LD_LIBRARY_PATH="$(dirname "$(find "$root/usr/lib" -name libvectormatrix.so.0)")" \
        "$program" -version) || fail "orbitrel-saver -version failed"
    [[ $version == "orbitrel-saver "* ]] || fail "orbitrel-saver -version printed '$version'"
    config=$root/usr/share/xscreensaver/config/orbitrel-saver.xml
    silent xmllint --noout "$config"
    [[ $(xmllint --xpath 'string(/screensaver/@name)' "$config") == orbitrel-saver ]] ||
        fail "$config does not name orbitrel-saver"
    [[ $(xmllint --xpath 'string(/screensaver/@gl)' "$config") == yes ]] ||
        fail "$config lacks gl=\"yes\""
    # The programs line that lists it as "Orbitrel", to copy from the package.
    readme=$root/usr/share/doc/orbitrel-screensaver/README.Debian
    grep -qxF '  GL: "Orbitrel" orbitrel-saver -root \n\' "$readme" ||
        fail "$readme: no programs line naming it Orbitrel"
    entry=$root/usr/share/applications/screensavers/orbitrel-saver.desktop
    # The reserved category Screensaver is no main category: desktop-file-validate's hint on
    # it is the one line allowed.
    out=$(desktop-file-validate "$entry" 2>&1 | grep -v 'hint: value "Screensaver;" for key "Categories"' || true)
    [[ -z $out ]] || fail "$entry: $out"
    grep -qx 'Exec=/usr/libexec/xscreensaver/orbitrel-saver -root' "$entry" || fail "$entry: no Exec=... -root"
    grep -q '^OnlyShowIn=.' "$entry" || fail "$entry: Screensaver is a reserved category, it needs OnlyShowIn"
    ;;
*)
    fail "unknown check"
    ;;
esac
