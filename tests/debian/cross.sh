#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The architecture-dependent packages built for another architecture with Debian's cross
# toolchain, in a root of its own (it installs packages): `make check-debian-cross` runs it for
# i386 and arm64 in fresh roots (scripts/fresh-root.sh tests/debian/cross.sh ARCH). An arm64
# build runs the icon's drawing program through qemu-user-static.
#   cross.sh ARCH
set -euo pipefail
arch=${1:?usage: cross.sh ARCH}
cd "$(dirname "$0")/../.."
fail() {
    echo "check-debian-cross: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "needs root, in a root of its own: scripts/fresh-root.sh $0 $arch"

export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends)
dpkg --add-architecture "$arch"
"${apt[@]}" update
emulator=()
[[ $arch == arm64 ]] && emulator=(qemu-user-static)
"${apt[@]}" install dpkg-dev "crossbuild-essential-$arch" "${emulator[@]}" >/dev/null
# Without the tests, which the build machine cannot run, nor their build dependencies, some of
# which (mandoc) are not installable for another architecture.
"${apt[@]}" build-dep -a "$arch" --arch-only -P nocheck ./ >/dev/null

work=$(mktemp -d)
git archive --prefix=orbitrel/ HEAD | tar -C "$work" -xf -
cd "$work/orbitrel"
start=$SECONDS
DEB_BUILD_OPTIONS=nocheck dpkg-buildpackage -a"$arch" -Pnocheck -B -us -uc -j8 >"$work/build.log" 2>&1 ||
    { grep -B 25 -m 1 'Error [0-9]' "$work/build.log" >&2; fail "the $arch build failed"; }
echo "check-debian-cross: dpkg-buildpackage -a$arch -B: $((SECONDS - start)) s"
ls "$work"/*_"$arch".deb
library=$(ls debian/libvectormatrix0/usr/lib/*/libvectormatrix.so.0.*)
echo "check-debian-cross: $library is for $(readelf -h "$library" | sed -n 's/^ *Machine: *//p')"
echo "check-debian-cross: $arch passed"
