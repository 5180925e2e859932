# SPDX-License-Identifier: MIT
# shellcheck shell=bash disable=SC2034 # as_root is for the script that sources this
# Sourced by the scripts that need root. root_access NAME INSTRUCTION sets the array as_root to
# what runs a command as root here: nothing for root, `sudo -n` where sudo needs no password,
# `sudo` where it can ask for one on the terminal. Otherwise it says why not, and what to do as
# root ("as root, INSTRUCTION"), and exits 1.
root_access() { # NAME INSTRUCTION
    local name=$1 instruction=$2 said
    as_root=()
    [[ $(id -u) -eq 0 ]] && return 0
    if ! command -v sudo >/dev/null; then
        echo "$name: not root and no sudo; as root, $instruction" >&2
        exit 1
    fi
    if sudo -n true 2>/dev/null; then
        as_root=(sudo -n)
        return 0
    fi
    # sudo -v looks the user up before it asks for a password, and refuses at once whom
    # sudoers does not name, where sudo -n true says only that a password is required.
    said=$(LC_ALL=C sudo -n -v 2>&1) || true
    if [[ $said == *"may not run sudo"* ]]; then
        echo "$name: $(id -un) may not use sudo on this machine (the sudoers file does not name them);" \
            "as root, $instruction" >&2
        exit 1
    fi
    # sudo asks on the controlling terminal, whatever the standard input is.
    if (: </dev/tty) 2>/dev/null; then
        echo "$name: sudo asks for your password, to $instruction"
        as_root=(sudo)
        return 0
    fi
    echo "$name: sudo needs a password and there is no terminal to ask on; from a terminal, or" \
        "as root, $instruction" >&2
    exit 1
}
