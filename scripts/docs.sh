#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's reference manual: HTML from the public headers, with the library's page
# (docs/library.md) as its main page, into OUT_DIR/html (default build-docs/). Fails, printing them, on any Doxygen warning. Usage: docs.sh [OUT_DIR]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-docs}" && cd "${1:-build-docs}" && pwd)
command -v doxygen >/dev/null || {
    echo "docs: doxygen is missing; scripts/install-deps.sh docs installs it" >&2
    exit 1
}

rm -rf "$out/html" "$out/warnings.log" "$out/doxygen.out"
version=$(sed -n 's/^project(orbitrel VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
# The warnings on the sources go to the log file; those on the configuration (a tag this
# Doxygen does not know or no longer has) and errors to its standard error, and do not change
# its status. Quiet, it prints nothing else: anything in either place fails.
status=0
ORBITREL_SOURCE=$source ORBITREL_DOCS_OUT=$out ORBITREL_VERSION=$version \
    doxygen "$source/docs/reference/Doxyfile" >"$out/doxygen.out" 2>&1 || status=$?
if [[ $status -ne 0 || -s $out/warnings.log || -s $out/doxygen.out ]]; then
    cat "$out/doxygen.out" >&2
    [[ ! -f $out/warnings.log ]] || cat "$out/warnings.log" >&2
    [[ $status -eq 0 ]] || echo "docs: doxygen failed with status $status" >&2
    exit 1
fi
rm -f "$out/doxygen.out"
echo "docs: the reference manual is in $out/html/index.html"
