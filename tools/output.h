// SPDX-License-Identifier: MIT
// Where the output goes, and how it gets there: nothing appears under its name until it is
// complete, a symbolic link is written through, a device or FIFO is written into, and a file
// that is replaced keeps its mode and owner.
#ifndef ORBITREL_EXPORT_OUTPUT_H
#define ORBITREL_EXPORT_OUTPUT_H

#include <cstdio>
#include <string>

/// What went wrong with the writes to out so far ("write failed: " and the reason), or "".
std::string writeError(FILE* out);

/// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no file the run opens
/// becomes standard output or error.
void guardStandardStreams();
/// Whether descriptor 0, 1 or 2 was closed when guardStandardStreams ran: output meant for it
/// then fails, as a write to a closed descriptor does.
bool standardStreamWasClosed(int fd);

/// path with its symbolic links followed to the name they end at, which need not exist; ""
/// and the reason when a link cannot be followed or a name is too long.
std::string followLinks(const std::string& path, std::string& error);

/// The file's folder, ending in '/' ("./" for a bare name).
std::string folderOf(const std::string& path);

/// Gives the new file the mode of the one it replaces, and its owner and group where this
/// process may; without them, no set-user or set-group bit.
void takeModeAndOwner(const std::string& file, const std::string& replaced);

/// The file being written: an unnamed file in the folder of the file it replaces where the
/// filesystem offers one (so that even a killed run leaves nothing), else a hidden file there.
/// Standard output, a device or a FIFO gets its bytes from such a file in the temporary folder
/// once the run is complete, since some formats seek while they are written.
struct PendingOutput {
    std::string path;       // the output's name as given; "-" for standard output
    std::string target;     // the file replaced or made: path with its links followed
    std::string temporary;  // the hidden file's name; empty while the file has none
    std::string access;     // a name by which this run and its children open the file
    FILE* file = nullptr;
    int copyTo = -1;  // where the file is copied once complete, not written directly:
                      // standard output, or the device or FIFO open for writing; -1 for none
};

/// Checks that path can be written and creates the file that will become it. Returns what
/// went wrong, or "".
std::string openOutput(const std::string& path, PendingOutput& out);

/// The same for standard output.
std::string openStandardOutput(PendingOutput& out);

/// Flushes the file and puts it in place: a regular file in one step under its name, with the
/// mode and owner of the file it replaces; else copied into the device, FIFO or standard
/// output. Returns what went wrong, or "", and leaves no file of its own behind either way.
std::string commitOutput(PendingOutput& out);

#endif
