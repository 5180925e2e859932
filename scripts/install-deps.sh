#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages that one make target needs, skipping those already present.
# Only Debian's own repositories are used.
#   install-deps.sh GROUP...         install the groups' packages
#   install-deps.sh --list GROUP...  print them, one a line, and install nothing
# Groups: run (the viewer), export (orbitrel-export), web (the page), bench, docs, package, dist
# (the source tarball), next (the library's builds with another suite's compilers), next_bench
# (the goals probe with them), and test, which is everything every test uses.
set -euo pipefail

group_run=(cmake make g++ pkg-config x11-utils
  freeglut3-dev libglu1-mesa-dev libgl1-mesa-dev libgl1-mesa-dri libx11-dev)
# orbitrel-export draws on EGL with no X server: libegl-dev and libopengl-dev to build,
# libegl-mesa0 (Mesa's EGL, which brings libgbm1) to draw; the tests and benchmarks still start
# Xvfb for the viewer.
group_export=("${group_run[@]}" libgl2ps-dev libpng-dev libgif-dev libwebp-dev ffmpeg
  libegl-dev libopengl-dev libegl-mesa0)
group_web=(cmake make emscripten python3 gzip brotli)
# xscreensaver-gl: gears, the peer of orbitrel-saver's benchmark.
group_bench=("${group_export[@]}" xvfb clang libbenchmark-dev libglm-dev libeigen3-dev valgrind python3
  xscreensaver-gl
  "${group_web[@]}" chromium)
group_docs=(cmake make doxygen)
# The library's builds (tests/consumer/builds.sh) with the compilers of the suite it runs on: CI
# runs them in a Debian 13 root, whose default g++ and clang are 14 and 19.
group_next=(cmake make g++ clang pkg-config libgl-dev libc++-dev libc++abi-dev libgtest-dev libfmt-dev)
# The goals probe with the suite's g++ (scripts/bench_next.sh).
group_next_bench=(cmake make g++ pkg-config libgl-dev libglm-dev valgrind)
# The package build runs the tests that need nothing outside its tree: GoogleTest, fmt, the
# locales its stream tests make a locale from, mandoc for the manual pages.
group_package=("${group_export[@]}" xvfb build-essential dpkg-dev debhelper file librsvg2-bin doxygen git
  libgtest-dev libfmt-dev locales mandoc)
group_dist=(git xz-utils)
# The i386 builds take g++-12-multilib, not g++-multilib: that metapackage's gcc-multilib only
# links /usr/include/asm to the x86-64 kernel headers and conflicts with every cross compiler,
# GCC's for arm64 among them; the i386 kernel headers (linux-libc-dev:i386) stand in for it.
group_test=("${group_bench[@]}" "${group_web[@]}" "${group_docs[@]}" "${group_package[@]}"
  "${group_dist[@]}"
  clang clang-format libclang-rt-14-dev libc++-14-dev libc++abi-14-dev libgtest-dev libgmock-dev libfmt-dev
  xdotool xscreensaver imagemagick webp libxml2-utils poppler-utils ghostscript mandoc locales
  lintian desktop-file-utils appstream man-db faketime reuse
  chromium firefox-esr stress-ng
  g++-12-multilib linux-libc-dev:i386 libgl-dev:i386 libfmt-dev qemu-user-static
  g++-aarch64-linux-gnu libc6-dev-arm64-cross libstdc++-12-dev-arm64-cross)

list=0
if [[ ${1:-} == --list ]]; then
  list=1
  shift
fi
[[ $# -gt 0 ]] || set -- test

packages=()
for group in "$@"; do
  if ! declare -p "group_$group" >/dev/null 2>&1; then
    echo "install-deps: no group '$group' (run, export, web, bench, docs, package, dist, next, next_bench, test)" >&2
    exit 2
  fi
  declare -n members="group_$group"
  packages+=("${members[@]}")
  unset -n members
done
# The browser tests and the page's benchmark need node and npm; a node that did not come from
# Debian keeps its own npm.
if printf '%s\n' "$@" | grep -qxE 'test|bench' && { ! command -v node >/dev/null || ! command -v npm >/dev/null; }; then
  packages+=(nodejs npm)
fi
mapfile -t packages < <(printf '%s\n' "${packages[@]}" | awk '!seen[$0]++')

if [[ $list -eq 1 ]]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

missing=()
for p in "${packages[@]}"; do
  # A name without an architecture may list one line for each installed architecture.
  dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -qx 'install ok installed' || missing+=("$p")
done
# The stream tests read numbers under a locale whose decimal mark is a comma.
comma_locale=
if printf '%s\n' "$@" | grep -qx test && ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
  comma_locale=de_DE.UTF-8
fi
[[ ${#missing[@]} -eq 0 && -z $comma_locale ]] && exit 0

what=${missing[*]}${comma_locale:+${missing[*]:+ and }the locale $comma_locale}
source "$(dirname "$0")/root-access.sh"
root_access install-deps "install: $what"
run=("${as_root[@]}")

if [[ ${#missing[@]} -gt 0 ]]; then
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${run[@]}" dpkg --add-architecture i386
  fi
  "${run[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    --no-install-recommends "${missing[@]}" >/dev/null
fi
if [[ -n $comma_locale ]]; then
  echo "install-deps: making the locale $comma_locale"
  "${run[@]}" localedef -i de_DE -c -f UTF-8 -A /usr/share/locale/locale.alias "$comma_locale"
fi
