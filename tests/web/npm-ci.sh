#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the browser tests' node packages into the given folder, exactly as locked and checked
# against the lock's hashes, without running any package's install scripts.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$1"
cp "$here/package.json" "$here/package-lock.json" "$1/"
cd "$1"
exec npm ci --ignore-scripts --no-audit --no-fund
