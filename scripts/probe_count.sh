#!/bin/sh
# SPDX-License-Identifier: MIT
# probe_count.sh PROBE: the instructions per value of each side of each operation of the goals
# probe (bench/probe/goals_probe.cpp) under callgrind, (11 runs - 1 run) / 10 over 20 passes of
# 1024 values; one line an operation: its name, ours, glm's.
set -eu
probe=$1
for operation in dot sum-of-dots cross normalize product transform rotation inverse; do
    line=$operation
    for side in ours glm; do
        counts=
        for n in 1 11; do
            c=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                "$probe" "$operation" "$side" "$n" 2>&1 | sed -n "s/.*Collected : //p")
            counts="$counts $c"
        done
        # shellcheck disable=SC2086  # two counts
        set -- $counts
        line="$line $(awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", (b - a) / 10 / 20480 }')"
    done
    printf '%s\n' "$line"
done
