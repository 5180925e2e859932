#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source package as Debian's tools take it, in a root of its own (it installs packages):
# `make check-debian` runs it in a fresh root (scripts/fresh-root.sh tests/debian/check.sh).
# The build dependencies from debian/control (apt-get build-dep), the source tarball as make
# dist makes it, then dpkg-buildpackage -us -uc with the network cut off (unshare -n), which
# runs the tests that need nothing outside the build tree,
# lintian --pedantic on the result with no error, warning or pedantic tag, the autopkgtests of
# debian/tests against the packages just built, and piuparts' install and purge of them.
set -euo pipefail
cd "$(dirname "$0")/../.."
fail() {
    echo "check-debian: $*" >&2
    exit 1
}
[[ $(id -u) -eq 0 ]] || fail "needs root, in a root of its own: scripts/fresh-root.sh $0"

export DEBIAN_FRONTEND=noninteractive
apt=(apt-get -o DPkg::Lock::Timeout=600 -y -qq --no-install-recommends)
"${apt[@]}" update
"${apt[@]}" install dpkg-dev lintian autopkgtest git xz-utils >/dev/null
"${apt[@]}" build-dep ./ >/dev/null

version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
work=$(mktemp -d)
# The upstream tarball is make dist's, which holds no debian/: that comes with the Debian
# revision.
scripts/dist.sh "$work" >/dev/null
mv "$work/orbitrel-$upstream.tar.xz" "$work/orbitrel_$upstream.orig.tar.xz"
tar -C "$work" -xf "$work/orbitrel_$upstream.orig.tar.xz"
cp -r debian "$work/orbitrel-$upstream/"
cd "$work/orbitrel-$upstream"

start=$SECONDS
unshare -n dpkg-buildpackage -us -uc -j8 >"$work/build.log" 2>&1 ||
    { tail -n 40 "$work/build.log" >&2; fail "dpkg-buildpackage failed (offline)"; }
echo "check-debian: dpkg-buildpackage -us -uc, offline: $((SECONDS - start)) s"
# The build runs the tests that need nothing outside its tree: CTest's summary says so.
summary=$(grep -m 1 -E '^[0-9]+% tests passed' "$work/build.log") ||
    fail "the build ran no tests (no CTest summary in $work/build.log)"
echo "check-debian: the build's tests: $summary"
changes=$work/orbitrel_${version}_$(dpkg --print-architecture).changes
[[ -f $changes ]] || fail "no $changes"
ls "$work"

echo "check-debian: lintian --pedantic"
lintian --pedantic -I --fail-on error,warning,pedantic "$changes" ||
    fail "lintian reports the tags above"

echo "check-debian: autopkgtest"
autopkgtest "$changes" -- null || fail "autopkgtest failed"

# piuparts makes a root of its own from the suite's mirror, installs the packages there and
# purges them, and fails on anything left or broken on the way.
echo "check-debian: piuparts"
"${apt[@]}" install piuparts >/dev/null
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
debs=()
for deb in "$work"/*.deb; do [[ $deb == *-dbgsym_* ]] || debs+=("$deb"); done
piuparts --distribution="$suite" --mirror="${mirror:-http://deb.debian.org/debian}" \
    --no-upgrade-test "${debs[@]}" >"$work/piuparts.log" 2>&1 ||
    { tail -n 40 "$work/piuparts.log" >&2; fail "piuparts failed"; }
tail -n 1 "$work/piuparts.log"
echo "check-debian: all passed"
