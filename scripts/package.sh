#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages of debian/ (orbitrel, orbitrel-screensaver, libvectormatrix0,
# librandomizer0, libvectormatrix-dev, libvectormatrix-doc) with dpkg-buildpackage, binary
# only, into OUT_DIR (default dist/), from this checkout as it is, committed or not. The build
# runs in a copy of the tree in a new folder named with safe characters only, whatever the
# checkout's path (a space, an `=`, a symlink on the way): dpkg-buildflags maps such a folder
# out of the debug information, and so out of the build ids, where it would leave a path it
# cannot quote. BUILD_DIR (default build-package/) keeps the build's log.
#   package.sh [BUILD_DIR [OUT_DIR]]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd -P)
build=${1:-build-package} out=${2:-dist}

fail() {
    echo "package: $*" >&2
    exit 1
}
command -v dpkg-buildpackage >/dev/null && command -v dh >/dev/null ||
    fail "dpkg-buildpackage or debhelper is missing; scripts/install-deps.sh package installs them"

mkdir -p "$build" "$out"
log=$(cd "$build" && pwd -P)/build.log
out=$(cd "$out" && pwd -P)
version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
tree=$(mktemp -d /tmp/orbitrel-package.XXXXXX)
trap 'rm -rf "$tree"' EXIT
copy=$tree/orbitrel-${version%-*}
mkdir "$copy"
# The files git knows and those it would add, as they are in the work tree; without git,
# every file but the build folders.
if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [[ -e $file || -L $file ]] && printf '%s\0' "$file"; done |
        tar --null -T - -cf -) | tar -C "$copy" -xf -
else
    tar -C "$source" --exclude='./build*' --exclude=./dist --exclude=./obj-* -cf - . |
        tar -C "$copy" -xf -
fi

# The time stamps are the changelog's (dpkg-buildpackage's SOURCE_DATE_EPOCH) unless the
# caller gives one: the copied files', which an install keeps, too, whenever the checkout
# was made. The modes are those of Debian's umask, whatever the caller's.
epoch=${SOURCE_DATE_EPOCH:-$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)}
find "$copy" -exec touch -h -d "@$epoch" {} +
umask 022
echo "package: dpkg-buildpackage -b for $version (log in $log)"
(cd "$copy" && DEB_BUILD_OPTIONS="noddebs ${DEB_BUILD_OPTIONS:-}" \
    dpkg-buildpackage -b -us -uc -j"${ORBITREL_PACKAGE_JOBS:-4}") >"$log" 2>&1 ||
    { tail -n 30 "$log" >&2; fail "dpkg-buildpackage failed; its log is $log"; }

for package in $(sed -n 's/^Package: //p' "$source/debian/control"); do
    rm -f "$out/${package}"_*.deb
done
cp "$tree"/*.deb "$out"/
for deb in "$tree"/*.deb; do echo "wrote $out/${deb##*/}"; done
