#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's reference manual: HTML from the public headers, with the README's description
# of the library ("The library" up to "Layout") as its main page, into OUT_DIR/html (default
# build-docs/). Fails, printing them, on any Doxygen warning. Usage: docs.sh [OUT_DIR]
set -euo pipefail
source=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-build-docs}" && cd "${1:-build-docs}" && pwd)
command -v doxygen >/dev/null || {
    echo "docs: doxygen is missing; scripts/install-deps.sh docs installs it" >&2
    exit 1
}

rm -rf "$out/html" "$out/warnings.log"
version=$(sed -n 's/^project(orbitrel VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
ORBITREL_SOURCE=$source ORBITREL_DOCS_OUT=$out ORBITREL_VERSION=$version \
    doxygen "$source/docs/reference/Doxyfile" || {
    cat "$out/warnings.log" >&2
    exit 1
}
if [[ -s $out/warnings.log ]]; then
    cat "$out/warnings.log" >&2
    exit 1
fi
echo "docs: the reference manual is in $out/html/index.html"
