#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The set-up as a new user meets it. Usage: check.sh CHECK SOURCE_DIR WORK_DIR
#   run-packages  what `make run` would install holds nothing but the viewer's needs
#   ci-werror     after a plain configure, CI set at the next build makes a warning an error
#   library-install  a library-only install holds no reference manual unless asked, even with
#                 Doxygen there; asked, it holds it
#   dist          make dist's tarball: the same bytes under another umask, time zone and clock,
#                 the commit's files under orbitrel-VERSION/ but debian/, its sum right
#   root-access   a user whom sudo refuses, or who would need a password with no terminal to
#                 type it on, is told which, and what to run as root
set -euo pipefail
check=$1 source=$2 work=$3
rm -rf "$work"
mkdir -p "$work"

case $check in
run-packages)
    # The groups the Makefile's run target asks for, as make itself would run it.
    groups=$(make -n -C "$source" run | sed -n 's/.*install-deps\.sh \(.*\)$/\1/p')
    [[ -n $groups ]] || { echo "make run does not call install-deps.sh"; exit 1; }
    "$source/scripts/install-deps.sh" --list $groups >"$work/run.list"
    echo "make run installs: $(tr '\n' ' ' <"$work/run.list")"
    for p in freeglut3-dev libglu1-mesa-dev g++ cmake; do
        grep -qx "$p" "$work/run.list" || { echo "make run lacks $p"; exit 1; }
    done
    if grep -E '^(chromium|firefox-esr|emscripten|nodejs|npm|libbenchmark-dev|libgtest-dev|valgrind|doxygen|lintian)$' \
        "$work/run.list"; then
        echo "make run would install the packages above, which the viewer does not need"
        exit 1
    fi
    # Every group's packages are part of what make test installs.
    "$source/scripts/install-deps.sh" --list test | sort >"$work/test.list"
    for group in run export web bench docs package dist; do
        missing=$("$source/scripts/install-deps.sh" --list $group | sort | comm -23 - "$work/test.list")
        [[ -z $missing ]] || { echo "make test does not install $group's $missing"; exit 1; }
    done
    ;;
ci-werror)
    build=$work/build
    env -u CI cmake -S "$source" -B "$build" -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
        -DORBITREL_INSTALL=OFF >/dev/null
    # The first translation unit of the library, compiled as the build compiles it, with one
    # header more that holds a warning.
    printf 'inline int orbitrelWarning() { int unused; return 0; }\n' >"$work/warning.h"
    compile() {
        python3 - "$build/compile_commands.json" "$work/warning.h" <<'PY'
import json, shlex, subprocess, sys
entry = json.load(open(sys.argv[1]))[0]
command = shlex.split(entry["command"]) + ["-include", sys.argv[2], "-fsyntax-only"]
sys.exit(subprocess.run(command, cwd=entry["directory"]).returncode)
PY
    }
    compile 2>/dev/null || { echo "without CI, the warning stopped the build"; exit 1; }
    # What every make target does before it builds: configure again, now with CI set.
    CI=true cmake "$build" >/dev/null
    if compile 2>/dev/null; then
        echo "with CI set after a plain configure, a warning did not stop the build"
        exit 1
    fi
    steps=$(make -n -C "$source" build)
    [[ $steps == *"cmake --preset"* ]] ||
        { echo "make build does not configure before it builds"; exit 1; }
    ;;
library-install)
    command -v doxygen >/dev/null || { echo "doxygen is missing (package doxygen)"; exit 1; }
    for docs in OFF ON; do
        build=$work/build-$docs prefix=$work/prefix-$docs
        cmake -S "$source" -B "$build" -DORBITREL_VIEWER=OFF -DORBITREL_TESTS=OFF \
            -DORBITREL_DOCS=$docs >/dev/null
        cmake --build "$build" -j 4 >/dev/null
        cmake --install "$build" --prefix "$prefix" >/dev/null
        [[ -f $prefix/include/vectormatrix/vectormatrix.h ]] || { echo "no headers installed"; exit 1; }
        manual=$(find "$prefix" -path '*/doc/libvectormatrix-doc/*' -o -path '*/doc-base/*' | sort)
        if [[ $docs == OFF && -n $manual ]]; then
            echo "a library-only install installed the manual unasked:"
            echo "$manual" | head -n 5
            exit 1
        elif [[ $docs == ON && $manual != *html/index.html* ]]; then
            echo "with ORBITREL_DOCS=ON, the install holds no manual"
            exit 1
        fi
    done
    ;;
dist)
    git -C "$source" rev-parse --verify -q HEAD >/dev/null || { echo "not a git checkout"; exit 77; }
    (umask 022 && TZ=UTC0 "$source/scripts/dist.sh" "$work/one") >/dev/null
    (umask 077 && TZ='<+14>-14' faketime -f +9d "$source/scripts/dist.sh" "$work/two") >/dev/null
    name=$(cd "$work/one" && ls ./*.tar.xz)
    name=${name#./}
    cmp "$work/one/$name" "$work/two/$name" || { echo "two runs of dist.sh differ"; exit 1; }
    (cd "$work/one" && sha256sum --quiet -c "$name.sha256") || { echo "$name.sha256 is wrong"; exit 1; }
    tar -tJf "$work/one/$name" | sed "s|^${name%.tar.xz}/||" | grep -v -e '/$' -e '^$' | sort >"$work/files"
    git -C "$source" ls-tree -r --name-only HEAD | grep -v '^debian/' | sort >"$work/expected"
    diff "$work/expected" "$work/files" >"$work/diff" ||
        { echo "the tarball's files are not the commit's but debian/:"; head "$work/diff"; exit 1; }
    ;;
root-access)
    # A user that is not root, and a sudo that answers as Debian's does for a user the sudoers
    # file does not name, one it asks for a password, and one it lets in without.
    mkdir -p "$work/bin"
    cat >"$work/bin/id" <<'SH'
#!/bin/sh
case $1 in -u) echo 1000 ;; -un) echo alice ;; *) exec /usr/bin/id "$@" ;; esac
SH
    cat >"$work/bin/sudo" <<'SH'
#!/bin/sh
if [ "$1" = -n ] && [ "$2" = true ] || [ "$2" = -v ]; then
    case $FAKE_SUDO in
    nopasswd) exit 0 ;;
    stranger) [ "$2" = -v ] && echo "Sorry, user alice may not run sudo on host." >&2 ;;
    esac
    [ "$2" = -v ] && [ "$FAKE_SUDO" = stranger ] || echo "sudo: a password is required" >&2
    exit 1
fi
echo "$*" >>"$SUDO_RAN"
SH
    # Every package looks missing, so that the installer needs root.
    printf '#!/bin/sh
exit 1
' >"$work/bin/dpkg-query"
    chmod +x "$work/bin/"*
    failed=0
    while read -r script sudo status words; do
        rm -f "$work/ran"
        words=${words//SOURCE/$source}
        args=(make test)
        [[ $script == install-deps.sh ]] && args=(run)
        # setsid: no controlling terminal, as under CI, so sudo could not ask.
        actual=0
        FAKE_SUDO=$sudo SUDO_RAN=$work/ran PATH=$work/bin:$PATH setsid -w \
            "$source/scripts/$script" "${args[@]}" </dev/null >"$work/out" 2>&1 || actual=$?
        if [[ $actual -ne $status ]] || ! grep -qF -- "$words" "$work/out" "$work/ran" 2>/dev/null; then
            echo "$script with a sudo for $sudo: status $actual (want $status), without '$words':"
            cat "$work/out" "$work/ran" 2>/dev/null || true
            failed=1
        fi
    done <<'TABLE'
fresh-root.sh stranger 1 alice may not use sudo on this machine (the sudoers file does not name them); as root, run: SOURCE/scripts/fresh-root.sh make test
fresh-root.sh password 1 sudo needs a password and there is no terminal to ask on; from a terminal, or as root, run: SOURCE/scripts/fresh-root.sh make test
fresh-root.sh nopasswd 0 -n -E SOURCE/scripts/fresh-root.sh make test
install-deps.sh stranger 1 alice may not use sudo on this machine (the sudoers file does not name them); as root, install: cmake make
install-deps.sh password 1 sudo needs a password and there is no terminal to ask on; from a terminal, or as root, install: cmake make
install-deps.sh nopasswd 0 -n apt-get -o DPkg::Lock::Timeout=600 update -qq
TABLE
    [[ $failed -eq 0 ]] || exit 1
    ;;
*)
    echo "check.sh: unknown check $check" >&2
    exit 2
    ;;
esac
echo "$check: ok"
