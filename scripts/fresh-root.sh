#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs a command (default: make test) in a clone of this checkout's last commit, inside a new
# minimal Debian root that holds only what a fresh machine has: debootstrap's minbase with make
# and git, this machine's apt sources and trusted CA certificates. Every other package must
# come from the project's own install steps, so a step that is missing fails here, not on a
# stranger's machine. The root is removed at the end, whatever happens (after a SIGKILL, by the
# next run: its mounts and processes die with the run's namespaces).
#   fresh-root.sh [COMMAND...]
# Kept between runs in ORBITREL_FRESH_CACHE (default /var/cache/orbitrel-fresh): the bare
# debootstrap result and apt's downloaded archives, nothing that the project installs.
# ORBITREL_FRESH_SUITE chooses the Debian suite (default bookworm, Debian 12; e.g. trixie): the
# machine's Debian sources are then given that suite's name in the root.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    # debootstrap, chroot and mount need root.
    source "$(dirname "$0")/root-access.sh"
    root_access fresh-root "run: $(printf "%q " "$0" "$@" | sed "s/ $//")"
    exec "${as_root[@]}" -E "$0" "$@"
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

tmp=$(realpath -e "${TMPDIR:-/var/tmp}")
mkdir -p "$cache/archives"
cache=$(realpath -e "$cache")

# Mount points at or below a folder, in this mount namespace.
mounts_under() { # DIR
    local target
    while read -r _ _ _ _ target _; do
        printf -v target '%b' "$target" # mountinfo writes a space as \040
        [[ $target == "$1" || $target == "$1"/* ]] && printf '%s\n' "$target"
    done </proc/self/mountinfo
}

# A new folder in TMPDIR for this run, locked (flock on the folder itself) for as long as this
# script lives; the sweep removes only folders whose lock it can take. Made and locked under
# the lock of TMPDIR, which the sweep holds too, so that no sweep sees one unlocked in between.
new_folder() { # PREFIX: sets folder and folder_lock
    local tmp_lock
    exec {tmp_lock}<"$tmp"
    flock "$tmp_lock"
    folder=$(mktemp -d "$tmp/$1.XXXXXX")
    exec {folder_lock}<"$folder"
    flock -n "$folder_lock"
    exec {tmp_lock}<&-
}

# Roots and debootstrap folders of runs that are gone (killed, or their machine restarted).
# One that is still locked belongs to a live run; one with anything mounted below it was left
# by a run whose mounts outlived it, and removing it would reach through them: both are left.
sweep() {
    local tmp_lock lock dir
    exec {tmp_lock}<"$tmp"
    flock "$tmp_lock"
    for dir in "$tmp"/orbitrel-fresh.?????? "$tmp"/orbitrel-bare.??????; do
        [[ -d $dir && ! -L $dir && $(stat -c %u "$dir") == 0 ]] || continue
        exec {lock}<"$dir"
        if flock -n "$lock"; then
            if [[ -n $(mounts_under "$dir") ]]; then
                echo "fresh-root: $dir, left by a run that is gone, still has mounts; left in place" \
                    "(umount -R $dir, then remove it)" >&2
            else
                echo "fresh-root: removing $dir, left by a run that is gone"
                rm -rf --one-file-system "$dir" "$dir.log"
            fi
        fi
        exec {lock}<&-
    done
    exec {tmp_lock}<&-
}

# A command in new mount and PID namespaces: its mounts exist only there, and when it ends, or
# this script is killed (the parent-death signal, then unshare's own), every process in them
# is killed and every mount goes with them. Run in the background and waited for, so that a
# signal to this script reaches it at once.
isolated_pid=
isolated() { # COMMAND...
    local status=0
    setpriv --pdeathsig KILL unshare --mount --propagation private --pid --fork --kill-child "$@" <&0 &
    isolated_pid=$!
    wait "$isolated_pid" || status=$?
    isolated_pid=
    return "$status"
}
# unshare itself ignores SIGINT and SIGTERM: they go to the namespace's first process, whose
# end ends the rest.
forward() { # SIGNAL
    local child
    [[ -n $isolated_pid ]] || return 0
    for child in $(cat /proc/"$isolated_pid"/task/*/children 2>/dev/null); do
        kill -"$1" "$child" 2>/dev/null || true
    done
    wait "$isolated_pid" 2>/dev/null || true
}

sweep

# The bare root, made once per suite, mirror and baseline, under a lock so that a second run
# waits for the first one's instead of making its own; written under a name of its own and
# published by one rename, so that no run ever reads a part of one.
base=$cache/minbase-$suite-$(printf '%s %s' "$mirror" "$baseline" | sha256sum | cut -c1-12).tar
exec {base_lock}>>"$base.lock"
if ! flock -n "$base_lock"; then
    echo "fresh-root: waiting for another run's debootstrap of $suite"
    flock "$base_lock"
fi
if [[ ! -f $base ]]; then
    rm -f "$base".*.part # of a run killed while it wrote one
    echo "fresh-root: debootstrap $suite (minbase, $baseline) from $mirror"
    new_folder orbitrel-bare
    bare=$folder
    # debootstrap mounts proc and sys in the folder: in namespaces, so a kill takes them too.
    if ! isolated debootstrap --variant=minbase --include="$baseline" "$suite" "$bare" "$mirror" \
        >"$bare.log" 2>&1; then
        tail -n 20 "$bare.log" >&2
        rm -rf --one-file-system "$bare" "$bare.log"
        exit 1
    fi
    part=$(mktemp "$base.XXXXXX.part")
    tar -C "$bare" -cf "$part" .
    chmod 644 "$part"
    mv -f "$part" "$base"
    rm -rf --one-file-system "$bare" "$bare.log"
    exec {folder_lock}<&-
fi
exec {base_lock}>&-

new_folder orbitrel-fresh
root=$folder
# apt's downloads of this run, in the root's own archives folder (so that two runs never share
# apt's lock on it), are added to the cache afterwards, each by one rename: a run sees every
# file of the cache complete or not at all.
publish() {
    local deb name
    for deb in "$root"/var/cache/apt/archives/*.deb; do
        [[ -f $deb && ! -L $deb ]] || continue
        name=${deb##*/}
        [[ -e $cache/archives/$name ]] && continue
        ln "$deb" "$cache/archives/.$name.$$" 2>/dev/null || cp "$deb" "$cache/archives/.$name.$$"
        chmod 644 "$cache/archives/.$name.$$"
        mv -f "$cache/archives/.$name.$$" "$cache/archives/$name"
    done
}
cleanup() {
    local status=$?
    forward KILL
    trap - INT TERM
    publish 2>/dev/null || true
    # The namespaces are gone with their mounts; a mount still here would be the machine's own.
    if [[ -n $(mounts_under "$root") ]]; then
        echo "fresh-root: $root has mounts; left in place" >&2
    else
        rm -rf --one-file-system "$root"
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'forward TERM; exit 130' INT TERM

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

# The cache's archives, linked (or copied) into the root's own archives folder.
mkdir -p "$root/var/cache/apt/archives/partial"
find "$cache/archives" -maxdepth 1 -type f -name '*.deb' -print0 |
    xargs -0r cp -l -t "$root/var/cache/apt/archives" 2>/dev/null ||
    find "$cache/archives" -maxdepth 1 -type f -name '*.deb' -print0 |
    xargs -0r cp -n -t "$root/var/cache/apt/archives"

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
# In the namespaces, the first process mounts the kernel's file systems and /dev into the root,
# runs the command there and stays to reap what it leaves; as that first process it gets only
# the signals it handles.
inside='
    set -euo pipefail
    trap "exit 130" INT TERM
    root=$1
    shift
    mkdir -p "$root/proc" "$root/sys" "$root/dev"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --bind /dev "$root/dev"
    mount --bind /dev/pts "$root/dev/pts"
    mount -t tmpfs -o mode=1777 shm "$root/dev/shm"
    status=0
    chroot "$root" "$@" <&0 &
    wait $! || status=$?
    exit $status'
isolated bash -c "$inside" fresh-root "$root" /usr/bin/env -i "${environment[@]}" /bin/bash -c \
    'cd /src/orbitrel && exec "$@"' fresh-root "$@" {folder_lock}<&- || status=$?
echo "fresh-root: '$*' ended with status $status after $((SECONDS - start)) s"
exit "$status"
