// SPDX-License-Identifier: MIT
// A numbered run's files, put in place as one transaction: every name gets its new file, or
// none does, even when the run is killed or the machine stops in the middle.
#ifndef ORBITREL_EXPORT_NUMBERED_RUN_H
#define ORBITREL_EXPORT_NUMBERED_RUN_H

#include <cstdio>
#include <map>
#include <string>
#include <vector>

/// Brings back to all-old or all-new the targets of every numbered run in folder (ending in
/// '/') that ended without finishing, and removes its hidden folder: run by every run of the
/// tool in the folder it writes to, before it writes.
void repairEndedRuns(const std::string& folder);

/// The files of a numbered run, written into a hidden folder beside them, named by their place
/// in the run (runFileName), and put in place only when every one is complete. Before the
/// first rename a journal in the folder lists the targets and which of them had a file; each
/// replaced file is kept in the folder under a second name until the run is done. A run that
/// fails puts every target back; one that is killed is put back by the next run in the folder
/// (repairEndedRuns), or, once the run has marked itself done, finished. The folder is locked
/// while the run lives.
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

    /// Puts every file in place, or, when one cannot be, none: the error, or "".
    template <class Names>
    std::string commit(Names names, long count) {
        std::vector<std::string> shown;
        shown.reserve(size_t(count));
        for (long place = 0; place < count; place++) shown.push_back(names(place));
        return commitAll(shown);
    }

  private:
    std::string check(const std::string& name, long place);
    std::string makeFolder(const std::string& firstName);
    std::string targetOf(const std::string& name, long place) const;
    std::string commitAll(const std::vector<std::string>& names);

    std::string folder_;
    int lock_ = -1;
    std::map<long, std::string> targets_;  // the places whose name is a link, and its end
};

#endif
