// SPDX-License-Identifier: MIT
#include "numbered_run.h"

#include "cleanup.h"
#include "hidden_name.h"
#include "output.h"
#include "quoted.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

namespace {

// Beside the run files in a run's folder: the journal, written as a draft and renamed, and
// the mark that every file is in place.
const char kJournal[] = "journal";
const char kJournalDraft[] = "journal.new";
const char kDone[] = "done";

struct Entry {
    bool hadFile;        // the target was a file, now kept in the folder while the run lasts
    std::string target;  // an absolute name, so that a run started elsewhere can repair it
};

std::string runFile(const std::string& folder, long place, bool kept) {
    char name[24];
    runFileName(place, kept, name);
    return folder + "/" + name;
}

bool exists(const std::string& path) {
    struct stat s;
    return lstat(path.c_str(), &s) == 0;
}

std::string absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) ? std::string(cwd) + "/" + path : path;
}

/// Makes what was renamed or created in the folder last a power cut.
void syncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

bool writeAll(int fd, const std::string& bytes) {
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t n = write(fd, bytes.data() + at, bytes.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += size_t(n);
    }
    return true;
}

/// One record a place, in order: 'o' (a file was there) or 'n', the target, a NUL; names may
/// hold any other byte.
std::string writeJournal(const std::string& folder, const std::vector<Entry>& entries) {
    std::string bytes;
    for (const Entry& e : entries) {
        bytes += e.hadFile ? 'o' : 'n';
        bytes += e.target;
        bytes += '\0';
    }
    const std::string draft = folder + "/" + kJournalDraft;
    const int fd = open(draft.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return std::strerror(errno);
    bool ok = writeAll(fd, bytes) && fsync(fd) == 0;
    const int saved = errno;
    if (close(fd) != 0) ok = false;
    if (!ok) return std::strerror(saved);
    if (std::rename(draft.c_str(), (folder + "/" + kJournal).c_str()) != 0)
        return std::strerror(errno);
    syncFolder(folder);
    return "";
}

bool readJournal(const std::string& folder, std::vector<Entry>& entries) {
    FILE* in = std::fopen((folder + "/" + kJournal).c_str(), "rbe");
    if (!in) return false;
    std::string bytes;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) bytes.append(buffer, n);
    const bool read = !std::ferror(in);
    std::fclose(in);
    if (!read) return false;
    for (size_t at = 0; at < bytes.size();) {
        const size_t end = bytes.find('\0', at);
        if (end == std::string::npos || end == at || (bytes[at] != 'o' && bytes[at] != 'n'))
            return false;
        entries.push_back({bytes[at] == 'o', bytes.substr(at + 1, end - at - 1)});
        at = end + 1;
    }
    return true;
}

/// Puts every target of the journal back as it was before the run: a kept file goes back
/// under its name, and a new file where there was none is removed. True when all could be.
/// Run again after a kill, it finds the work done so far done.
bool rollBack(const std::string& folder, const std::vector<Entry>& entries) {
    bool ok = true;
    std::set<std::string> folders;
    for (size_t place = 0; place < entries.size(); place++) {
        const Entry& e = entries[place];
        const std::string kept = runFile(folder, long(place), true);
        if (exists(kept)) {
            if (std::rename(kept.c_str(), e.target.c_str()) != 0) ok = false;
        } else if (!e.hadFile && !exists(runFile(folder, long(place), false))) {
            // Its new file is no longer in the folder: it was put in place.
            if (unlink(e.target.c_str()) != 0 && errno != ENOENT) ok = false;
        }
        folders.insert(folderOf(e.target));
    }
    for (const std::string& f : folders) syncFolder(f);
    return ok;
}

void removeRunFolder(const std::string& folder) {
    if (DIR* d = opendir(folder.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlinkat(dirfd(d), e->d_name, 0);
        closedir(d);
    }
    rmdir(folder.c_str());
}

/// Whether every name in the folder is one a numbered run gives it; the count of names too.
bool holdsOnlyRunFiles(const std::string& folder, long& names) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool only = true;
    names = 0;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        names++;
        if (!isRunFileName(n) && std::strcmp(n, kJournal) != 0 &&
            std::strcmp(n, kJournalDraft) != 0 && std::strcmp(n, kDone) != 0)
            only = false;
    }
    closedir(d);
    return only;
}

bool holdsKeptFiles(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return true;
    bool kept = false;
    while (const dirent* e = readdir(d))
        if (e->d_name[0] == 'k' && isRunFileName(e->d_name)) kept = true;
    closedir(d);
    return kept;
}

/// A run's folder whose run has ended: finished when it was marked done, else put back by its
/// journal; then removed. Left as it is when a file cannot be put back.
void repair(const std::string& folder) {
    if (!exists(folder + "/" + kDone)) {
        if (exists(folder + "/" + kJournal)) {
            std::vector<Entry> entries;
            if (!readJournal(folder, entries) || !rollBack(folder, entries)) return;
        } else if (holdsKeptFiles(folder)) {
            // Kept files with no journal (an earlier version's run): where they belong is not
            // known here, so they stay for the user.
            return;
        }
    }
    removeRunFolder(folder);
}

}  // namespace

namespace {

/// The lock on the folder that holds the runs' folders: a run holds it shared from before it
/// makes its folder until it has locked that, and the repair holds it alone, so that an empty
/// folder it finds unlocked is an ended run's, not one being made. -1 where the folder
/// cannot be opened (no read permission): the repair then leaves an empty folder a minute.
int lockParent(const std::string& folder, int how) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    // Another run holds it for a moment only; a program of someone else's that holds it longer
    // is waited for two seconds, not for ever.
    for (int tries = 0; tries < 200; tries++) {
        if (flock(fd, how | LOCK_NB) == 0) return fd;
        if (errno != EWOULDBLOCK) break;
        const timespec pause = {0, 10000000};
        nanosleep(&pause, nullptr);
    }
    close(fd);
    return -1;
}

}  // namespace

void repairEndedRuns(const std::string& folder) {
    const int parent = lockParent(folder, LOCK_EX);
    DIR* d = opendir(folder.c_str());
    if (!d) {
        if (parent >= 0) close(parent);
        return;
    }
    std::vector<std::string> names;
    while (const dirent* e = readdir(d))
        if (isHiddenName(e->d_name)) names.push_back(e->d_name);
    closedir(d);
    for (const std::string& name : names) {
        const std::string path = folder + name;
        struct stat s;
        if (lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != geteuid()) continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        // A live run holds its folder's lock from before it writes anything into it; an empty
        // unlocked one is being made only where the parent's lock could not be had.
        long files = 0;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && holdsOnlyRunFiles(path, files) &&
            (files > 0 || parent >= 0 || s.st_mtime < time(nullptr) - 60))
            repair(path);
        close(fd);
    }
    if (parent >= 0) close(parent);
}

std::string NumberedFiles::check(const std::string& name, long place) {
    std::string error;
    const std::string target = followLinks(name, error);
    if (!error.empty()) return quoted(name) + ": " + error;
    if (target != name) targets_[place] = target;
    struct stat s;
    if (stat(target.c_str(), &s) == 0) {
        if (S_ISDIR(s.st_mode)) return quoted(name) + ": it is a directory";
        if (!S_ISREG(s.st_mode))
            return quoted(name) + ": not a regular file (a numbered run writes files only)";
        // As cp: a file this user may not write is refused (root writes any).
        if (faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            return quoted(name) + ": " + std::strerror(errno);
    } else if (errno != ENOENT) {
        return quoted(name) + ": " + std::strerror(errno);
    }
    return "";
}

std::string NumberedFiles::makeFolder(const std::string& firstName) {
    const std::string where = folderOf(firstName);
    repairEndedRuns(where);
    const int parent = lockParent(where, LOCK_SH);
    folder_ = hiddenTemplate(where);
    const bool made = mkdtemp(folder_.data()) != nullptr;
    const int saved = errno;
    if (made) registerTemporaryFolder(folder_);
    lock_ = made ? open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    const bool locked = lock_ >= 0 && flock(lock_, LOCK_EX) == 0;
    const int lockErrno = errno;
    if (parent >= 0) close(parent);
    if (!made) return quoted(firstName) + ": " + std::strerror(saved);
    if (!locked)
        return quoted(firstName) + ": cannot lock the run's folder: " + std::strerror(lockErrno);
    // A rename cannot cross filesystems: a link whose end lies on another one is refused now
    // rather than after the drawing.
    struct stat here, there;
    if (stat(folder_.c_str(), &here) != 0) return quoted(firstName) + ": " + std::strerror(errno);
    for (const auto& [place, target] : targets_)
        if (stat(folderOf(target).c_str(), &there) == 0 && there.st_dev != here.st_dev)
            return quoted(target) + ": on another filesystem than the run's hidden folder '" +
                   folder_ + "'";
    return "";
}

FILE* NumberedFiles::create(long place) {
    const std::string path = runFile(folder_, place, false);
    if (!beginFolderFile(place)) {
        errno = EINTR;
        return nullptr;
    }
    FILE* file = std::fopen(path.c_str(), "w+be");
    const int saved = errno;
    endFolderFile();
    errno = saved;
    return file;
}

std::string NumberedFiles::targetOf(const std::string& name, long place) const {
    const auto linked = targets_.find(place);
    return linked == targets_.end() ? name : linked->second;
}

std::string NumberedFiles::commitAll(const std::vector<std::string>& names) {
    // From the journal on, the folder is this function's (and after a kill the next run's):
    // the cleanup removing new files from it would make a rollback take them for placed.
    holdSignals(true);
    releaseTemporaryFolder();
    std::vector<Entry> entries;
    for (size_t place = 0; place < names.size(); place++) {
        const std::string target = absolute(targetOf(names[place], long(place)));
        struct stat s;
        entries.push_back({lstat(target.c_str(), &s) == 0 && S_ISREG(s.st_mode), target});
    }
    std::string error = writeJournal(folder_, entries);
    if (!error.empty()) {
        error = quoted(folder_ + "/" + kJournal) + ": " + error;
        removeRunFolder(folder_);
    } else {
        for (size_t place = 0; place < names.size() && error.empty(); place++) {
            const Entry& e = entries[place];
            const std::string made = runFile(folder_, long(place), false);
            const std::string kept = runFile(folder_, long(place), true);
            if (e.hadFile) {
                takeModeAndOwner(made, e.target);
                // Where hard links are refused (vfat, or EMLINK), the file moves instead.
                if (link(e.target.c_str(), kept.c_str()) != 0 &&
                    std::rename(e.target.c_str(), kept.c_str()) != 0) {
                    error = quoted(names[place]) + ": " + std::strerror(errno);
                    break;
                }
            }
            if (std::rename(made.c_str(), e.target.c_str()) != 0)
                error = quoted(names[place]) + ": " + std::strerror(errno);
        }
        if (!error.empty()) {
            if (rollBack(folder_, entries))
                removeRunFolder(folder_);
            else
                error += "; some files it replaced could not be put back and are kept in " +
                         quoted(folder_) + ", which the next run in that folder puts back";
        } else {
            std::set<std::string> folders;
            for (const Entry& e : entries) folders.insert(folderOf(e.target));
            for (const std::string& f : folders) syncFolder(f);
            // The run is done from here: the next run finishes it rather than putting it back.
            const int done =
                open((folder_ + "/" + kDone).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (done >= 0) close(done);
            syncFolder(folder_);
            removeRunFolder(folder_);
        }
    }
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
    holdSignals(false);
    return error;
}
