#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The source tarball of the last commit, OUT_DIR/orbitrel-VERSION.tar.xz (default dist/), with
# its SHA-256 sum in OUT_DIR/orbitrel-VERSION.tar.xz.sha256: git archive's tree under the
# folder orbitrel-VERSION/, every time stamp the commit's (SOURCE_DATE_EPOCH), compressed by
# one xz thread, so that the same commit gives the same bytes. debian/ is left out: it is
# Debian's part of a source package, which brings it beside this tarball (its .orig).
#   dist.sh [OUT_DIR]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-dist}

fail() {
    echo "dist: $*" >&2
    exit 1
}
command -v git >/dev/null || fail "git is missing; scripts/install-deps.sh package installs it"
git -C "$source" rev-parse --verify -q HEAD >/dev/null || fail "no commit in $source"
version=$(sed -n 's/^project(orbitrel VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
[[ -n $version ]] || fail "no version in CMakeLists.txt's project()"
[[ -z $(git -C "$source" status --porcelain --untracked-files=no) ]] ||
    echo "dist: uncommitted changes in $source are not part of the tarball" >&2

name=orbitrel-$version
mkdir -p "$out"
tarball=$out/$name.tar.xz
part=$(mktemp "$out/.$name.XXXXXX")
trap 'rm -f "$part"' EXIT
git -C "$source" -c tar.umask=0022 archive --format=tar --prefix="$name/" HEAD ':(exclude)debian' |
    xz -9 -T1 -c >"$part"
chmod 644 "$part"
mv -f "$part" "$tarball"
(cd "$out" && sha256sum "$name.tar.xz" >"$name.tar.xz.sha256.part" &&
    mv -f "$name.tar.xz.sha256.part" "$name.tar.xz.sha256")
echo "wrote $tarball ($(git -C "$source" log -1 --format='commit %h of %cs'))"
cat "$tarball.sha256"
