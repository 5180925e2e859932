// SPDX-License-Identifier: MIT
// Names and values as the programs' messages show them: orbitrel-export's and orbitrel-saver's.
#ifndef ORBITREL_CMDLINE_QUOTED_H
#define ORBITREL_CMDLINE_QUOTED_H

#include <string>

/// Quoted, on one line whatever characters it holds: a control character as \n, \t or \xHH,
/// a backslash doubled.
inline std::string quoted(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string shown = "'";
    for (const unsigned char c : text) {
        if (c == '\\')
            shown += "\\\\";
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c < 0x20 || c == 0x7f)
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        else
            shown += char(c);
    }
    return shown + "'";
}

#endif
