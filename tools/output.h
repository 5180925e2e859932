// SPDX-License-Identifier: MIT
// Where the output goes, and how it gets there: nothing appears under its name until it is
// complete, a symbolic link is written through, a device or FIFO is written into, and a file
// that is replaced keeps its mode and owner.
#ifndef ORBITREL_EXPORT_OUTPUT_H
#define ORBITREL_EXPORT_OUTPUT_H

#include <signal.h>

#include <cstdio>
#include <map>
#include <string>

/// What went wrong with the writes to out so far ("write failed: " and the reason), or "".
std::string writeError(FILE* out);

/// Opens /dev/null on any of descriptors 0 to 2 that is closed, so that no file the run opens
/// becomes standard output or error.
void guardStandardStreams();

/// path with its symbolic links followed to the name they end at, which need not exist; ""
/// and the reason when a link cannot be followed or a name is too long.
std::string followLinks(const std::string& path, std::string& error);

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
    int direct = -1;  // standard output, or the device or FIFO open for writing; -1 for none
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

/// The files of a numbered run, written into a hidden folder beside them, named by their place
/// in the run, and renamed into place only when every one is complete. Files they replace are
/// kept in the folder until the last rename has succeeded, so that a run that fails leaves
/// the folder as it was. The folder is locked while the run lives; a later run in the same
/// folder removes those whose run is gone.
class NumberedFiles {
  public:
    /// names(place) is the file's name for each place up to count. Returns what went wrong
    /// with the first name that cannot be written (the name quoted, then the reason), or "".
    template <class Names>
    std::string prepare(Names names, long count) {
        for (long place = 0; place < count; place++) {
            const std::string error = check(names(place), place);
            if (!error.empty()) return error;
        }
        return makeFolder(names(0));
    }

    /// A new file for the frame at this place of the run; null, with errno, when it cannot be
    /// made. The writer's thread calls this too, so it leaves failing to its caller.
    FILE* create(long place);

    /// Renames every file into place, or, when one rename fails, none: the error, or "".
    template <class Names>
    std::string commit(Names names, long count) {
        std::string error;
        long done = 0;
        beginCommit();
        for (; done < count && error.empty(); done++) error = putInPlace(names(done), done);
        if (!error.empty()) restore(names, done - 1);
        endCommit(count, error.empty());
        return error;
    }

  private:
    std::string check(const std::string& name, long place);
    std::string makeFolder(const std::string& firstName);
    std::string fileAt(long place) const;
    std::string keptAt(long place) const;
    std::string targetOf(const std::string& name, long place) const;
    std::string putInPlace(const std::string& name, long place);
    template <class Names>
    void restore(Names names, long failed) {
        for (long k = failed; k >= 0; k--) putBack(targetOf(names(k), k), k, k < failed);
    }
    void putBack(const std::string& target, long place, bool renamed);
    void beginCommit();
    void endCommit(long count, bool placed);

    std::string folder_;
    int lock_ = -1;
    std::map<long, std::string> targets_;  // the places whose name is a link, and its end
    sigset_t unblocked_;
};

#endif
