#!/bin/sh
# SPDX-License-Identifier: MIT
# Doxygen's input filter for docs/library.md: the page under its own title, which becomes the
# manual's main page.
echo "# vectormatrix {#mainpage}"
echo
sed '1{/^# /d;}' "$1"
