#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# scripts/fresh-root.sh run with cheap commands, on a cache and a TMPDIR of its own (a cold
# cache: one debootstrap, and the network for it and for apt):
#   two runs at once, each installing a package: both pass, one bare root is made and cached,
#     the package lands in the cache, and no root is left;
#   a run killed with SIGKILL (its own process alone): its processes end, no mount is left on
#     the machine, and the next run removes its root;
#   a run beside a live one leaves that one's root alone; SIGTERM ends the live one, status 130,
#     its root removed;
#   a root left with a mount below it is not removed through the mount, and is once unmounted.
# Needs root (mounts, namespaces). Not part of make test, which itself runs inside such a root:
# run it on the machine, `make check-fresh-root` or tests/fresh-root/check.sh.
set -euo pipefail

if [[ $(id -u) -ne 0 ]]; then
    command -v sudo >/dev/null || { echo "check-fresh-root: needs root (or sudo)" >&2; exit 1; }
    exec sudo "$0" "$@"
fi
script=$(cd "$(dirname "$0")/../.." && pwd)/scripts/fresh-root.sh
work=$(mktemp -d /var/tmp/orbitrel-fresh-check.XXXXXX)
export TMPDIR=$work/tmp ORBITREL_FRESH_CACHE=$work/cache
unset ORBITREL_FRESH_SUITE
mkdir -p "$TMPDIR" "$work/keep"
started=()

mounts_under() { # DIR
    local target
    while read -r _ _ _ _ target _; do
        printf -v target '%b' "$target"
        [[ $target == "$1" || $target == "$1"/* ]] && printf '%s\n' "$target"
    done </proc/self/mountinfo
}
finish() {
    local status=$? pid
    for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    for m in $(mounts_under "$work" | sort -r); do umount "$m" || true; done
    if [[ -z $(mounts_under "$work") ]]; then
        rm -rf --one-file-system "$work"
    else
        echo "check-fresh-root: $work has mounts; left in place" >&2
    fi
    exit "$status"
}
trap finish EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
show() { # LOG
    sed 's/^/    | /' "$1" >&2
}
# Processes whose root is DIR.
in_root() { # DIR
    local p
    for p in /proc/[0-9]*; do
        [[ $(readlink "$p/root" 2>/dev/null) == "$1" ]] && echo "${p#/proc/}"
    done
    return 0
}
# No root, bare root or log is left in TMPDIR.
leftovers() {
    find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'orbitrel-*'
}
# A run in the background whose command prints "ready" and sleeps: returns once it has printed
# it, with its pid in run_pid and its root in run_root.
start_sleeper() { # NAME
    local fifo=$work/$1.fifo line
    mkfifo "$fifo"
    "$script" sh -c 'echo ready; exec sleep 100000' >"$fifo" 2>"$work/$1.err" &
    run_pid=$!
    started+=("$run_pid")
    exec {run_out}<"$fifo"
    run_root=
    while IFS= read -r -t 900 line <&"$run_out"; do
        [[ $line =~ ^fresh-root:\ running\ .*\ in\ (/.*)\ \(Debian ]] && run_root=${BASH_REMATCH[1]}
        [[ $line == ready ]] && return 0
    done
    echo "check-fresh-root: the run $1 never started its command" >&2
    show "$work/$1.err"
    exit 1
}

echo "check-fresh-root: two runs at once on a cold cache"
install='apt-get update -qq && apt-get install -y -qq --no-install-recommends hello >/dev/null && hello'
"$script" sh -c "$install" >"$work/a.log" 2>&1 &
a=$!
"$script" sh -c "$install" >"$work/b.log" 2>&1 &
b=$!
started+=("$a" "$b")
for run in a b; do
    status=0
    wait "${!run}" || status=$?
    if [[ $status -ne 0 ]]; then
        fail "run $run of two at once ended with status $status"
        show "$work/$run.log"
    elif ! grep -qx 'Hello, world!' "$work/$run.log"; then
        fail "run $run of two at once did not run hello"
        show "$work/$run.log"
    fi
done
bases=$(find "$ORBITREL_FRESH_CACHE" -maxdepth 1 -name 'minbase-*' ! -name '*.lock' | sort)
[[ $(wc -l <<<"$bases") -eq 1 && $bases == */minbase-bookworm-*.tar ]] ||
    fail "the cache holds, of bare roots, '$bases' instead of one tar"
compgen -G "$ORBITREL_FRESH_CACHE/archives/hello_*.deb" >/dev/null ||
    fail "hello's package was not added to the cache"
[[ -z $(find "$ORBITREL_FRESH_CACHE/archives" -name '.*') ]] ||
    fail "a file of the cache is left half published: $(find "$ORBITREL_FRESH_CACHE/archives" -name '.*')"
[[ -z $(leftovers) ]] || fail "two runs at once left $(leftovers)"

echo "check-fresh-root: a run killed with SIGKILL, then the next"
start_sleeper killed
killed_root=$run_root
inside=$(in_root "$killed_root")
[[ -n $inside ]] || fail "no process runs in the root $killed_root"
kill -KILL "$run_pid"
wait "$run_pid" 2>/dev/null || true
exec {run_out}<&-
for pid in $inside; do
    timeout 300 tail --pid="$pid" -f /dev/null || fail "process $pid of the killed run is still running"
done
[[ -z $(in_root "$killed_root") ]] || fail "processes still run in the killed root: $(in_root "$killed_root")"
[[ -z $(mounts_under "$TMPDIR") ]] || fail "the killed run left mounts: $(mounts_under "$TMPDIR")"
[[ -d $killed_root ]] || fail "the killed run's root $killed_root is gone before the next run"
status=0
"$script" true >"$work/next.log" 2>&1 || status=$?
if [[ $status -ne 0 ]]; then
    fail "the run after the killed one ended with status $status"
    show "$work/next.log"
fi
grep -qF "removing $killed_root, left by a run that is gone" "$work/next.log" ||
    fail "the next run did not say it removed $killed_root"
[[ ! -e $killed_root && -z $(leftovers) ]] || fail "after the next run, left: $(leftovers)"

echo "check-fresh-root: a run beside a live one, then SIGTERM to the live one"
start_sleeper live
live_root=$run_root
status=0
"$script" true >"$work/beside.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || { fail "the run beside a live one ended with status $status"; show "$work/beside.log"; }
[[ -d $live_root && -n $(in_root "$live_root") ]] || fail "the run beside removed the live root $live_root"
kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
exec {run_out}<&-
[[ $status -eq 130 ]] || { fail "SIGTERM ended the live run with status $status, not 130"; show "$work/live.err"; }
[[ ! -e $live_root && -z $(leftovers) ]] || fail "after SIGTERM, left: $(leftovers)"

echo "check-fresh-root: a root left with a mount below it"
stale=$(mktemp -d "$TMPDIR/orbitrel-fresh.XXXXXX")
echo kept >"$work/keep/sentinel"
mkdir "$stale/archives"
mount --bind "$work/keep" "$stale/archives"
status=0
"$script" true >"$work/mounted.log" 2>&1 || status=$?
[[ $status -eq 0 ]] || { fail "the run beside a mounted root ended with status $status"; show "$work/mounted.log"; }
[[ -f $work/keep/sentinel ]] || fail "the sweep removed files through a mount"
[[ -d $stale ]] || fail "the sweep removed the mounted root"
grep -qF "$stale, left by a run that is gone, still has mounts" "$work/mounted.log" ||
    fail "the run did not say why it left $stale"
umount "$stale/archives"
status=0
"$script" true >"$work/unmounted.log" 2>&1 || status=$?
[[ $status -eq 0 && ! -e $stale ]] || { fail "the unmounted root was not removed"; show "$work/unmounted.log"; }
[[ -f $work/keep/sentinel ]] || fail "the sentinel is gone"

if [[ $failures -gt 0 ]]; then
    echo "check-fresh-root: $failures failed" >&2
    exit 1
fi
echo "check-fresh-root: all passed"
