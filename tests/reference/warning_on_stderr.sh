#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The docs check fails on a Doxygen warning that reaches only standard error, as the warnings
# on the configuration do (an obsolete tag), with the status still 0 and the log file empty:
# a stand-in doxygen does just that. Usage: warning_on_stderr.sh SOURCE_DIR WORK_DIR
set -euo pipefail
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work/bin"
cat >"$work/bin/doxygen" <<'DOXYGEN'
#!/bin/sh
mkdir -p "$ORBITREL_DOCS_OUT/html"
: >"$ORBITREL_DOCS_OUT/html/index.html"
: >"$ORBITREL_DOCS_OUT/warnings.log"
echo "warning: Tag 'HTML_TIMESTAMP' at line 44 of file 'Doxyfile' has become obsolete." >&2
DOXYGEN
chmod +x "$work/bin/doxygen"
if PATH=$work/bin:$PATH "$source/scripts/docs.sh" "$work/out" >"$work/output" 2>&1; then
    echo "docs.sh passed although doxygen warned on standard error:"
    cat "$work/output"
    exit 1
fi
grep -q "HTML_TIMESTAMP' at line 44" "$work/output" || {
    echo "docs.sh failed without printing the warning:"
    cat "$work/output"
    exit 1
}
echo "docs.sh fails on a warning on standard error and prints it"
