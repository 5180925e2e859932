#!/bin/sh
# SPDX-License-Identifier: MIT
# A bounded, seeded fuzz run: new inputs go to a scratch folder in the build tree, so the
# committed corpus only seeds it; a crash leaves its input there too.
set -eu
fuzzer=$1 corpus=$2 work=$3 runs=$4
rm -rf "$work"
mkdir -p "$work/found"
exec "$fuzzer" -seed=1 -runs="$runs" -max_len=512 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/found" "$corpus"
