#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# After the ctest runs in each BUILD_DIR: why each skipped test was skipped (CTest says only
# "(Skipped)", while the test itself gave its reason in its output), then the name of every
# test that failed, so that neither is buried under a later run's output.
#   test-report.sh BUILD_DIR...
set -euo pipefail
[[ $# -gt 0 ]] || { echo "usage: test-report.sh BUILD_DIR..." >&2; exit 2; }
for build in "$@"; do
    log=$build/Testing/Temporary/LastTest.log
    [[ -f $log ]] || continue
    awk '
        / Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); reason = "" }
        /: Skipped$/ { getline reason }
        /^\[  SKIPPED \]/ && name != "" {
            printf "skipped: %s: %s\n", name, (reason == "" ? "no reason given" : reason)
            name = ""
        }
    ' "$log"
done
for build in "$@"; do
    failed=$build/Testing/Temporary/LastTestsFailed.log
    # CTest leaves the list of an earlier run when the last one passed; the log is newer then.
    [[ -f $failed && ! $failed -ot $build/Testing/Temporary/LastTest.log ]] || continue
    sed "s|^[0-9]*:|failed in $build: |" "$failed"
done
