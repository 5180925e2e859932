// SPDX-License-Identifier: MIT
// The output file while it is written: nothing appears under its name until it is complete.
#ifndef ORBITREL_EXPORT_OUTPUT_H
#define ORBITREL_EXPORT_OUTPUT_H

#include <cstdio>
#include <string>

/// An unnamed file in the output's folder where the filesystem offers one (so that even a
/// killed run leaves nothing), else a hidden file beside the output.
struct PendingOutput {
    std::string path;       // the output's name
    std::string temporary;  // the hidden file's name; empty while the file has none
    std::string access;     // a name by which this run and its children open the file
    FILE* file = nullptr;
};

/// Creates the file that will become path. Returns what went wrong, or "".
std::string openOutput(const std::string& path, PendingOutput& out);

/// Flushes the file to the disk and puts it in place under its name in one step, replacing
/// an existing file. Returns what went wrong, or "", and leaves nothing behind either way.
std::string commitOutput(PendingOutput& out);

#endif
