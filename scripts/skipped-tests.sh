#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Prints why each test of the last ctest run in BUILD_DIR was skipped: CTest says only
# "(Skipped)", while the test itself gave its reason in its output.
set -euo pipefail
log=${1:?usage: skipped-tests.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[[ -f $log ]] || exit 0
awk '
    / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = "" }
    /: Skipped$/ { getline reason }
    /^\[  SKIPPED \]/ && name != "" {
        printf "skipped: %s: %s\n", name, (reason == "" ? "no reason given" : reason)
        name = ""
    }
' "$log"
