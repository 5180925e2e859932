// SPDX-License-Identifier: MIT
// The one rule for the names a run gives what it writes beside the user's files, and for the
// files inside a numbered run's hidden folder. Async-signal-safe where the cleanup needs it.
#ifndef ORBITREL_EXPORT_HIDDEN_NAME_H
#define ORBITREL_EXPORT_HIDDEN_NAME_H

#include <cstddef>
#include <cstring>
#include <string>

// Of fixed length, whatever the output's name, so that every name the filesystem accepts can
// be written: ".orbitrel-export." and six letters or digits.
inline constexpr char kHiddenPrefix[] = ".orbitrel-export.";
inline constexpr size_t kHiddenRandom = 6;

/// folder (ending in '/') and a hidden name whose random part mkostemp or mkdtemp fills in.
inline std::string hiddenTemplate(const std::string& folder) {
    return folder + kHiddenPrefix + std::string(kHiddenRandom, 'X');
}

/// Whether name (no folder) has the form of a hidden name.
inline bool isHiddenName(const std::string& name) {
    constexpr size_t prefix = sizeof kHiddenPrefix - 1;
    if (name.size() != prefix + kHiddenRandom || name.compare(0, prefix, kHiddenPrefix) != 0)
        return false;
    for (size_t i = prefix; i < name.size(); i++) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

/// In a numbered run's folder, the file at a place of the run is named by the place in
/// decimal ("17"), and the file it replaces, kept until the run is done, "k" before it.
/// Writes the name into out (room for 22 bytes), with its end; async-signal-safe.
inline size_t runFileName(long place, bool kept, char* out) {
    char digits[21];
    int k = 0;
    unsigned long v = static_cast<unsigned long>(place);
    do digits[k++] = char('0' + v % 10), v /= 10;
    while (v > 0);
    size_t at = 0;
    if (kept) out[at++] = 'k';
    while (k > 0) out[at++] = digits[--k];
    out[at] = 0;
    return at;
}

/// Whether name (no folder) is one that runFileName gives.
inline bool isRunFileName(const char* name) {
    if (*name == 'k') name++;
    return *name && std::strspn(name, "0123456789") == std::strlen(name);
}

#endif
