#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command (default: make test) in a clone of this checkout's last commit, inside a new
# minimal Debian root that holds only what a fresh machine has: debootstrap's minbase with make
# and git, this machine's apt sources and trusted CA certificates. Every other package must
# come from the project's own install steps, so a step that is missing fails here, not on a
# stranger's machine. The root is removed at the end, whatever happens.
#   fresh-root.sh [COMMAND...]
# Kept between runs in ORBITREL_FRESH_CACHE (default /var/cache/orbitrel-fresh): the bare
# debootstrap result and apt's downloaded archives, nothing that the project installs.
# ORBITREL_FRESH_SUITE chooses the Debian suite (default bookworm, Debian 12; e.g. trixie): the
# machine's Debian sources are then given that suite's name in the root.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    # debootstrap, chroot and mount need root.
    command -v sudo >/dev/null || { echo "fresh-root: needs root (or sudo)" >&2; exit 1; }
    exec sudo -E "$0" "$@"
fi
[[ $# -gt 0 ]] || set -- make test

source=$(git -C "$(dirname "$0")/.." rev-parse --show-toplevel)
cache=${ORBITREL_FRESH_CACHE:-/var/cache/orbitrel-fresh}
suite=${ORBITREL_FRESH_SUITE:-bookworm}
[[ $suite =~ ^[a-z][a-z0-9]*$ ]] || { echo "fresh-root: '$suite' is not a Debian suite" >&2; exit 2; }
baseline=make,git
host_suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
[[ $host_suite =~ ^[a-z][a-z0-9]*$ ]] || host_suite=

# The mirror that this machine's own sources name for a suite.
mirror() { # SUITE
    local f
    for f in /etc/apt/sources.list.d/*.sources; do
        [[ -f $f ]] || continue
        awk -v suite="$1" '
            /^$/ { if (uri != "" && has) { print uri; exit } uri = ""; has = 0 }
            /^URIs:/ { uri = $2 }
            /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) has = 1 }
            END { if (uri != "" && has) print uri }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -f $f ]] || continue
        sed -E 's/\[[^]]*\]//' "$f" | awk -v suite="$1" '$1 == "deb" && $3 == suite { print $2 }'
    done
}
# Another suite than the machine's own comes from the mirror that carries the machine's.
mirror=$({ mirror "$suite"; [[ -z $host_suite ]] || mirror "$host_suite"; echo http://deb.debian.org/debian; } | sed -n 1p)

# A copy of an apt source for the root: the machine's suite and its -updates, -security... become
# the chosen suite's; other archives' suites are kept.
retarget() { # FILE
    if [[ -z $host_suite || $host_suite == "$suite" ]]; then
        cat "$1"
    elif [[ $1 == *.sources ]]; then
        awk -v from="$host_suite" -v to="$suite" '
            /^Suites:/ {
                for (i = 2; i <= NF; i++)
                    if ($i == from || index($i, from "-") == 1) $i = to substr($i, length(from) + 1)
            }
            { print }' "$1"
    else
        sed -E "s/^(deb(-src)?[[:space:]]+(\[[^]]*\][[:space:]]+)?[^[:space:]]+[[:space:]]+)$host_suite(-[a-z]+)?([[:space:]])/\1$suite\4\5/" "$1"
    fi
}

command -v debootstrap >/dev/null || {
    echo "fresh-root: installing debootstrap"
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
        debootstrap >/dev/null
}

mkdir -p "$cache/archives/partial"
base=$cache/minbase-$suite-$(printf '%s %s' "$mirror" "$baseline" | sha256sum | cut -c1-12).tar
if [[ ! -f $base ]]; then
    echo "fresh-root: debootstrap $suite (minbase, $baseline) from $mirror"
    bare=$(mktemp -d "${TMPDIR:-/var/tmp}/orbitrel-bare.XXXXXX")
    if ! debootstrap --variant=minbase --include="$baseline" "$suite" "$bare" "$mirror" \
        >"$bare.log" 2>&1; then
        tail -n 20 "$bare.log" >&2
        rm -rf --one-file-system "$bare" "$bare.log"
        exit 1
    fi
    tar -C "$bare" -cf "$base.part" . && mv "$base.part" "$base"
    rm -rf --one-file-system "$bare" "$bare.log"
fi

root=$(mktemp -d "${TMPDIR:-/var/tmp}/orbitrel-fresh.XXXXXX")
mounts=()
cleanup() {
    local pid m i
    # Whatever the command left running in the root is ended first, or the mounts stay busy.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        [[ $(readlink "/proc/$pid/root" 2>/dev/null) == "$root" ]] && kill -KILL "$pid" 2>/dev/null
    done
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        m=${mounts[i]}
        umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
    done
    if findmnt -rn -o TARGET | grep -q "^$root"; then
        echo "fresh-root: $root still has mounts; left in place" >&2
        return
    fi
    rm -rf --one-file-system "$root"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mountin() { # TARGET MOUNT-ARGS...
    local target=$root$1
    shift
    mkdir -p "$target"
    mount "$@" "$target"
    mounts+=("$target")
}

tar -C "$root" -xf "$base"
chmod 755 "$root" # mktemp's 0700, kept by the archive, would shut out apt's own user
cp -L /etc/resolv.conf /etc/hosts "$root/etc/"

# This machine's apt sources and network settings, as a fresh machine on the same network has
# them; its own caching rules are left behind.
rm -f "$root/etc/apt/sources.list"
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources; do
    [[ -f $f ]] || continue
    mkdir -p "$root$(dirname "$f")"
    retarget "$f" >"$root$f"
    for key in $(sed -nE 's/^Signed-By:[[:space:]]*(\/[^[:space:]]+)$/\1/p; s/.*signed-by=([^] ]+).*/\1/p' "$f"); do
        [[ -f $key && ! -e $root$key ]] && install -D -m 644 "$key" "$root$key"
    done
done
for f in /etc/apt/apt.conf.d/*; do
    [[ -f $f && $(basename "$f") != docker-* ]] || continue
    dpkg -S "$f" >/dev/null 2>&1 || cp "$f" "$root/etc/apt/apt.conf.d/"
done
if [[ -d /usr/local/share/ca-certificates ]]; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp -r /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
if [[ -f /etc/ssl/certs/ca-certificates.crt ]]; then
    install -D -m 644 /etc/ssl/certs/ca-certificates.crt "$root/etc/ssl/certs/ca-certificates.crt"
fi
# A root has no init: packages do not start their services in it.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

mountin /proc -t proc proc
mountin /sys -t sysfs sysfs
mountin /dev --bind /dev
mountin /dev/pts --bind /dev/pts
mountin /dev/shm -t tmpfs -o mode=1777 shm
mountin /var/cache/apt/archives --bind "$cache/archives"

git clone -q --no-hardlinks "$source" "$root/src/orbitrel"
if [[ -n $(git -C "$source" status --porcelain --untracked-files=no) ]]; then
    echo "fresh-root: uncommitted changes in $source are not part of this run"
fi

# The environment of a fresh login: the machine's CA settings and CI carry over, little else.
environment=(PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
    LANG=C.UTF-8 TERM="${TERM:-dumb}")
for name in CI NODE_EXTRA_CA_CERTS SSL_CERT_FILE SSL_CERT_DIR CURL_CA_BUNDLE; do
    [[ -n ${!name:-} ]] && environment+=("$name=${!name}")
done
echo "fresh-root: running '$*' in $root (Debian $suite, minbase with $baseline)"
start=$SECONDS
status=0
# In the background, so that a signal to this script ends the run at once (through cleanup).
chroot "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c 'cd /src/orbitrel && exec "$@"' \
    fresh-root "$@" <&0 &
wait $! || status=$?
echo "fresh-root: '$*' ended with status $status after $((SECONDS - start)) s"
exit "$status"
