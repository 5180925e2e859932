#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The set-up as a new user meets it. Usage: check.sh CHECK SOURCE_DIR WORK_DIR
#   run-packages  what `make run` would install holds nothing but the viewer's needs
#   ci-werror     after a plain configure, CI set at the next build makes a warning an error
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
    for group in run export web bench docs package; do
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
*)
    echo "check.sh: unknown check $check" >&2
    exit 2
    ;;
esac
echo "$check: ok"
