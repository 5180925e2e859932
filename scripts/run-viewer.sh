#!/usr/bin/env bash
# Starts the viewer, after making sure there is an X display for its window.
set -euo pipefail
if [[ -z ${DISPLAY:-} ]] || ! xdpyinfo >/dev/null 2>&1; then
    echo "make run: the viewer needs an X display, and none is reachable (DISPLAY='${DISPLAY:-}')" >&2
    exit 1
fi
exec "$@"
