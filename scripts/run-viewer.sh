#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Starts the viewer, after making sure there is an X display for its window. The viewer's `q`
# ends it with status 255 (its exit(-1)), which is its normal quit: reported here as success.
set -uo pipefail
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1; then
    echo "make run: the viewer needs an X display, and none is reachable (DISPLAY='${DISPLAY:-}')" >&2
    exit 1
fi
"$@"
status=$?
if [[ $status -eq 255 ]]; then
    echo "make run: the viewer ended on q"
    exit 0
fi
exit "$status"
