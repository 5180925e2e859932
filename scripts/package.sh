#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages orbitrel, orbitrel-screensaver, libvectormatrix-dev and the shared
# libraries' packages libvectormatrix0 and librandomizer0 with CPack into OUT_DIR (default
# dist/): a build for /usr in BUILD_DIR (default build-package/) with Debian's build flags and
# full hardening, as dpkg-buildflags gives them. Usage: package.sh [BUILD_DIR [OUT_DIR]]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-package} out=${2:-dist}
cd "$source"

fail() {
    echo "package: $*" >&2
    exit 1
}

# Every time stamp in the packages (files, archive members, the compressed pages) is the last
# commit's, so that two builds of one commit give the same bytes.
if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    command -v git >/dev/null ||
        fail "git is missing, which reads the last commit's time; scripts/install-deps.sh package installs it (or set SOURCE_DATE_EPOCH)"
    # git's own words say why it cannot: no checkout, a checkout it does not trust, no commit.
    SOURCE_DATE_EPOCH=$(git -C "$source" log -1 --format=%ct 2>/dev/null) ||
        fail "git reads no last commit in $source ($(git -C "$source" log -1 2>&1 | head -n 1)); set SOURCE_DATE_EPOCH"
fi
export SOURCE_DATE_EPOCH
# CPack writes the archive members and the control files with the modes the umask gives:
# Debian's, whatever the caller's, as dpkg-buildpackage does.
umask 022
# Debian's flags map the source folder out of the debug information (and so out of the build
# ids); the build folder, wherever it is, goes the same way, and the build tree's run paths,
# which the build ids cover too, are relative to the binaries ($ORIGIN).
mkdir -p "$build"
prefix_map="-ffile-prefix-map=$(cd "$build" && pwd)=build"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The build type None adds no flags of its own to Debian's.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DORBITREL_TESTS=OFF \
    -DORBITREL_DOCS=ON -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_RPATH_USE_ORIGIN=ON \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) $prefix_map" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$build" -j 4
rm -f "$build"/*.deb
(cd "$build" && cpack -G DEB >/dev/null)

mkdir -p "$out"
rm -f "$out"/orbitrel_*.deb "$out"/orbitrel-screensaver_*.deb "$out"/libvectormatrix*.deb "$out"/librandomizer*.deb
cp "$build"/*.deb "$out"/
for deb in "$out"/*.deb; do echo "wrote $deb"; done
