#!/bin/sh
# SPDX-License-Identifier: MIT
# Doxygen's input filter for README.md: the README's description of the library, from "The
# library" up to "Layout", as the manual's main page.
echo "# vectormatrix {#mainpage}"
echo
sed -n '/^## The library$/,/^## Layout$/p' "$1" | sed '1d; $d; s/^##/#/'
