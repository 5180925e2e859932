// SPDX-License-Identifier: MIT
#include "output.h"

#include "cleanup.h"
#include "quoted.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Of fixed length, whatever the output's name, so that every name the filesystem accepts can
// be written; the numbered runs' folders have the same form.
const char kHiddenPrefix[] = ".orbitrel-export.";
constexpr size_t kHiddenRandom = 6;

std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

/// The file's folder ("./" for a bare name).
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

/// The signals that end a run through the cleanup; blocked while a name is being made or
/// files are being put in place, so that the cleanup always knows what to remove.
sigset_t fatalSignals() {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, s);
    return fatal;
}

/// A hidden name in folder that nothing else uses yet, given to the unnamed file.
std::string linkHidden(int fd, const std::string& folder, std::string& error) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[kHiddenRandom] = {};
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            error = failure("cannot name the file");
            return "";
        }
        std::string hidden = folder + kHiddenPrefix;
        for (unsigned char r : random) hidden += letters[r % (sizeof letters - 1)];
        const sigset_t fatal = fatalSignals();
        sigset_t old;
        sigprocmask(SIG_BLOCK, &fatal, &old);
        const int linked =
            linkat(AT_FDCWD, self.c_str(), AT_FDCWD, hidden.c_str(), AT_SYMLINK_FOLLOW);
        const int saved = errno;
        if (linked == 0) registerTemporary(hidden);
        sigprocmask(SIG_SETMASK, &old, nullptr);
        errno = saved;
        if (linked == 0) return hidden;
        if (errno != EEXIST) {
            error = failure("cannot name the file");
            return "";
        }
    }
    error = "cannot name the file: every hidden name is taken";
    return "";
}

/// Creates the file being written in folder. Returns what went wrong, or "".
std::string makeFile(const std::string& folder, PendingOutput& out) {
    // The file has no name until it is complete; children open it through this process's
    // descriptor. Like any new file, it is subject to the umask.
    int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        out.access = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
        if (access(out.access.c_str(), W_OK) != 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // Not every filesystem has unnamed files: a hidden one instead.
        out.temporary = folder + kHiddenPrefix + std::string(kHiddenRandom, 'X');
        fd = mkostemp(out.temporary.data(), O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        registerTemporary(out.temporary);
        out.access = out.temporary;
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    out.file = fdopen(fd, "w+b");
    if (!out.file) return std::strerror(errno);
    return "";
}

/// The file for standard output, a device or a FIFO, in the temporary folder.
std::string makeStagingFile(PendingOutput& out) {
    const char* tmp = std::getenv("TMPDIR");
    const std::string folder = tmp && *tmp ? tmp : "/tmp";
    const std::string error = makeFile(folder + "/", out);
    if (error.empty()) return "";
    return "cannot make its file in the temporary folder " + quoted(folder) +
           (tmp && *tmp ? " (TMPDIR)" : "") + ": " + error;
}

/// Gives the new file the mode of the one it replaces, and its owner and group where this
/// process may; without them, no set-user or set-group bit.
void takeModeAndOwner(int fd, const std::string& replaced) {
    struct stat s;
    if (stat(replaced.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return;
    mode_t mode = s.st_mode & 07777;
    if (fchown(fd, s.st_uid, s.st_gid) != 0) mode &= ~mode_t(S_ISUID | S_ISGID);
    fchmod(fd, mode);
}

void takeModeAndOwner(const std::string& file, const std::string& replaced) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    takeModeAndOwner(fd, replaced);
    close(fd);
}

/// Copies the complete file into the descriptor; what went wrong, or "".
std::string copyInto(FILE* file, int to) {
    std::vector<char> buffer(1 << 16);
    for (off_t at = 0;;) {
        const ssize_t n = pread(fileno(file), buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::strerror(errno);
        if (n == 0) return "";
        at += n;
        for (const char* p = buffer.data(); p < buffer.data() + n;) {
            const ssize_t m = write(to, p, size_t(buffer.data() + n - p));
            if (m < 0 && errno != EINTR) return std::strerror(errno);
            if (m > 0) p += m;
        }
    }
}

}  // namespace

std::string writeError(FILE* out) {
    return std::ferror(out) ? std::string("write failed: ") + std::strerror(errno) : "";
}

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            // The lowest free descriptor: this one.
            if (open("/dev/null", O_RDWR) < 0) std::_Exit(125);
        }
}

std::string followLinks(const std::string& path, std::string& error) {
    std::string at = path;
    for (int hops = 0; hops <= 40; hops++) {
        struct stat s;
        if (lstat(at.c_str(), &s) != 0) {
            if (errno == ENOENT) return at;
            error = std::strerror(errno);
            return "";
        }
        if (!S_ISLNK(s.st_mode)) return at;
        std::vector<char> link(size_t(s.st_size > 0 ? s.st_size : PATH_MAX) + 1);
        const ssize_t n = readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || size_t(n) >= link.size()) {
            error = n < 0 ? std::strerror(errno) : "the symbolic link changed while read";
            return "";
        }
        const std::string to(link.data(), size_t(n));
        at = to[0] == '/' ? to : (at.find('/') == std::string::npos ? "" : folderOf(at)) + to;
    }
    error = std::strerror(ELOOP);
    return "";
}

std::string openOutput(const std::string& path, PendingOutput& out) {
    out = PendingOutput{path, "", "", "", nullptr, -1};
    std::string error;
    out.target = followLinks(path, error);
    if (!error.empty()) return error;
    struct stat s;
    if (stat(out.target.c_str(), &s) == 0) {
        if (S_ISDIR(s.st_mode)) return "it is a directory";
        if (!S_ISREG(s.st_mode)) {
            // A device or FIFO is written into, as cp writes it, never replaced; a FIFO's
            // open waits for its reader.
            out.direct = open(out.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out.direct < 0) return std::strerror(errno);
            return makeStagingFile(out);
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    return makeFile(folderOf(out.target), out);
}

std::string openStandardOutput(PendingOutput& out) {
    out = PendingOutput{"-", "", "", "", nullptr, STDOUT_FILENO};
    return makeStagingFile(out);
}

std::string commitOutput(PendingOutput& out) {
    std::string error;
    if (std::fflush(out.file) != 0) error = std::strerror(errno);
    const bool copy = out.direct >= 0;
    if (copy) {
        if (error.empty()) error = copyInto(out.file, out.direct);
        if (out.direct != STDOUT_FILENO && close(out.direct) != 0 && error.empty())
            error = std::strerror(errno);
        out.direct = -1;
    } else {
        if (error.empty() && fsync(fileno(out.file)) != 0) error = std::strerror(errno);
        if (error.empty()) takeModeAndOwner(fileno(out.file), out.target);
        if (error.empty() && out.temporary.empty())
            out.temporary = linkHidden(fileno(out.file), folderOf(out.target), error);
    }
    if (std::fclose(out.file) != 0 && error.empty()) error = std::strerror(errno);
    out.file = nullptr;
    if (!copy && error.empty() && std::rename(out.temporary.c_str(), out.target.c_str()) != 0)
        error = std::strerror(errno);
    // A file that was copied out has done its work either way.
    if ((copy || !error.empty()) && !out.temporary.empty()) unlink(out.temporary.c_str());
    releaseTemporary();
    return error;
}

// --- Numbered runs -------------------------------------------------------------------------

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
    } else if (errno != ENOENT) {
        return quoted(name) + ": " + std::strerror(errno);
    }
    return "";
}

namespace {

/// Whether every name in the folder is one a numbered run gives its new files: a folder that
/// also keeps files it replaced (a run killed while it put its files in place) is left alone.
bool holdsOnlyRunFiles(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return false;
    bool only = true;
    while (const dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (!std::strcmp(n, ".") || !std::strcmp(n, "..")) continue;
        if (!*n || std::strspn(n, "0123456789") != std::strlen(n)) only = false;
    }
    closedir(d);
    return only;
}

/// Removes the folders of earlier numbered runs in folder whose run has ended without
/// removing them (killed by SIGKILL, or the machine stopped): a live run holds its folder's
/// lock, and a folder is only taken for stale a minute after it last changed.
void removeStaleFolders(const std::string& folder) {
    DIR* d = opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (const dirent* e = readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != sizeof kHiddenPrefix - 1 + kHiddenRandom ||
            name.compare(0, sizeof kHiddenPrefix - 1, kHiddenPrefix) != 0)
            continue;
        const std::string path = folder + name;
        struct stat s;
        if (lstat(path.c_str(), &s) != 0 || !S_ISDIR(s.st_mode) || s.st_uid != geteuid() ||
            s.st_mtime > time(nullptr) - 60)
            continue;
        const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && holdsOnlyRunFiles(path)) stale.push_back(path);
        close(fd);
    }
    closedir(d);
    for (const std::string& path : stale) {
        if (DIR* f = opendir(path.c_str())) {
            while (const dirent* e = readdir(f))
                if (e->d_name[0] != '.') unlinkat(dirfd(f), e->d_name, 0);
            closedir(f);
        }
        rmdir(path.c_str());
    }
}

}  // namespace

std::string NumberedFiles::makeFolder(const std::string& firstName) {
    const std::string where = folderOf(firstName);
    removeStaleFolders(where);
    folder_ = where + kHiddenPrefix + std::string(kHiddenRandom, 'X');
    if (!mkdtemp(folder_.data())) return quoted(firstName) + ": " + std::strerror(errno);
    registerTemporaryFolder(folder_);
    lock_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock_ >= 0) flock(lock_, LOCK_EX | LOCK_NB);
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
    setTemporaryFolderFiles(place + 1);
    return std::fopen(fileAt(place).c_str(), "w+be");
}

std::string NumberedFiles::fileAt(long place) const {
    return folder_ + "/" + std::to_string(place);
}

std::string NumberedFiles::keptAt(long place) const {
    return folder_ + "/k" + std::to_string(place);
}

std::string NumberedFiles::targetOf(const std::string& name, long place) const {
    const auto linked = targets_.find(place);
    return linked == targets_.end() ? name : linked->second;
}

std::string NumberedFiles::putInPlace(const std::string& name, long place) {
    const std::string target = targetOf(name, place), file = fileAt(place);
    struct stat s;
    if (lstat(target.c_str(), &s) == 0 && S_ISREG(s.st_mode)) {
        takeModeAndOwner(file, target);
        // The replaced file stays in the folder under a second name until the run is done.
        if (link(target.c_str(), keptAt(place).c_str()) != 0 &&
            std::rename(target.c_str(), keptAt(place).c_str()) != 0)
            return quoted(name) + ": " + std::strerror(errno);
    }
    if (std::rename(file.c_str(), target.c_str()) != 0) {
        const std::string error = quoted(name) + ": " + std::strerror(errno);
        return error;
    }
    return "";
}

void NumberedFiles::putBack(const std::string& target, long place, bool renamed) {
    const std::string kept = keptAt(place);
    struct stat s;
    const bool hadOne = lstat(kept.c_str(), &s) == 0;
    if (hadOne) {
        // The rename that failed may have come after the kept one took the name away.
        if (renamed || access(target.c_str(), F_OK) != 0)
            std::rename(kept.c_str(), target.c_str());
        else
            unlink(kept.c_str());
    } else if (renamed) {
        unlink(target.c_str());
    }
}

void NumberedFiles::beginCommit() {
    const sigset_t fatal = fatalSignals();
    sigprocmask(SIG_BLOCK, &fatal, &unblocked_);
}

void NumberedFiles::endCommit(long count, bool placed) {
    for (long place = 0; place < count; place++) {
        unlink(fileAt(place).c_str());
        if (placed) unlink(keptAt(place).c_str());
    }
    setTemporaryFolderFiles(0);
    // Left, with a kept file inside, only if a file could not be put back.
    if (rmdir(folder_.c_str()) == 0 || placed) releaseTemporaryFolder();
    if (lock_ >= 0) close(lock_);
    lock_ = -1;
    sigprocmask(SIG_SETMASK, &unblocked_, nullptr);
}
