// SPDX-License-Identifier: MIT
#include "output.h"

#include "cleanup.h"
#include "hidden_name.h"
#include "numbered_run.h"
#include "quoted.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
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
        std::string hidden = hiddenTemplate(folder);
        for (size_t i = 0; i < kHiddenRandom; i++)
            hidden[hidden.size() - kHiddenRandom + i] = letters[random[i] % (sizeof letters - 1)];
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
        out.temporary = hiddenTemplate(folder);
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

/// The extended attributes of the file replaced, its ACL (system.posix_acl_access) among
/// them, onto the new one: after the mode, whose group bits are the ACL's mask, so that the
/// ACL's own group entry is what stays. Those this process may not set (security.*) are left.
void copyAttributes(const std::string& replaced, int fd) {
    ssize_t size = listxattr(replaced.c_str(), nullptr, 0);
    if (size <= 0) return;
    std::vector<char> names(static_cast<size_t>(size));
    size = listxattr(replaced.c_str(), names.data(), names.size());
    for (const char* name = names.data(); size > 0 && name < names.data() + size;
         name += std::strlen(name) + 1) {
        ssize_t length = getxattr(replaced.c_str(), name, nullptr, 0);
        if (length < 0) continue;
        std::vector<char> value(static_cast<size_t>(length));
        length = getxattr(replaced.c_str(), name, value.data(), value.size());
        if (length >= 0) fsetxattr(fd, name, value.data(), static_cast<size_t>(length), 0);
    }
}

void takeModeAndOwner(int fd, const std::string& replaced) {
    struct stat s;
    if (stat(replaced.c_str(), &s) != 0 || !S_ISREG(s.st_mode)) return;
    mode_t mode = s.st_mode & 07777;
    if (fchown(fd, s.st_uid, s.st_gid) != 0) mode &= ~mode_t(S_ISUID | S_ISGID);
    fchmod(fd, mode);
    copyAttributes(replaced, fd);
}

/// The descriptor that /dev/stdout, /dev/stderr, /dev/fd/N or /proc/self/fd/N (or this
/// process's /proc/PID/fd/N) names, or -1 for any other name.
int namedDescriptor(const std::string& path) {
    if (path == "/dev/stdout") return STDOUT_FILENO;
    if (path == "/dev/stderr") return STDERR_FILENO;
    const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
    for (const std::string& prefix : {std::string("/dev/fd/"), std::string("/proc/self/fd/"), own})
        if (path.compare(0, prefix.size(), prefix) == 0 && path.size() > prefix.size() &&
            path.size() - prefix.size() < 10 &&
            std::strspn(path.c_str() + prefix.size(), "0123456789") == path.size() - prefix.size())
            return std::atoi(path.c_str() + prefix.size());
    return -1;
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

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

void takeModeAndOwner(const std::string& file, const std::string& replaced) {
    const int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return;
    takeModeAndOwner(fd, replaced);
    close(fd);
}

std::string writeError(FILE* out) {
    return std::ferror(out) ? std::string("write failed: ") + std::strerror(errno) : "";
}

namespace {
bool closedAtStart[3] = {};
}  // namespace

void guardStandardStreams() {
    for (int fd = 0; fd <= 2; fd++)
        if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
            closedAtStart[fd] = true;
            // The lowest free descriptor: this one.
            if (open("/dev/null", O_RDWR) < 0) std::_Exit(125);
        }
}

bool standardStreamWasClosed(int fd) {
    return fd >= 0 && fd <= 2 && closedAtStart[fd];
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
    // An open descriptor of this process that is a pipe or a socket has no name to follow
    // (its link reads "pipe:[N]"): written into as it is, as cp writes into it by opening it.
    const int named = namedDescriptor(path);
    if (standardStreamWasClosed(named)) return std::strerror(EBADF);
    struct stat d;
    if (named >= 0 && fstat(named, &d) == 0 && (S_ISFIFO(d.st_mode) || S_ISSOCK(d.st_mode))) {
        out.copyTo = fcntl(named, F_DUPFD_CLOEXEC, 3);
        if (out.copyTo < 0) return std::strerror(errno);
        return makeStagingFile(out);
    }
    std::string error;
    out.target = followLinks(path, error);
    if (!error.empty()) return error;
    struct stat s;
    if (stat(out.target.c_str(), &s) == 0) {
        if (S_ISDIR(s.st_mode)) return "it is a directory";
        if (!S_ISREG(s.st_mode)) {
            // A device or FIFO is written into, as cp writes it, never replaced; a FIFO's
            // open waits for its reader.
            out.copyTo = open(out.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out.copyTo < 0) return std::strerror(errno);
            return makeStagingFile(out);
        }
        // As cp: a file this user may not write is refused, though its folder would let it
        // be replaced (root writes any).
        if (faccessat(AT_FDCWD, out.target.c_str(), W_OK, AT_EACCESS) != 0)
            return std::strerror(errno);
        // A folder this user may not write takes no new file, so the file cannot be replaced
        // in one step: it is written in place once complete, as cp writes it.
        if (faccessat(AT_FDCWD, folderOf(out.target).c_str(), W_OK | X_OK, AT_EACCESS) != 0 &&
            errno == EACCES) {
            out.copyTo = open(out.target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (out.copyTo < 0) return std::strerror(errno);
            return makeStagingFile(out);
        }
    } else if (errno != ENOENT) {
        return std::strerror(errno);
    }
    repairEndedRuns(folderOf(out.target));
    return makeFile(folderOf(out.target), out);
}

std::string openStandardOutput(PendingOutput& out) {
    out = PendingOutput{"-", "", "", "", nullptr, STDOUT_FILENO};
    // Its /dev/null stands in for a closed standard output only so that no file takes it.
    if (standardStreamWasClosed(STDOUT_FILENO)) return std::strerror(EBADF);
    return makeStagingFile(out);
}

std::string commitOutput(PendingOutput& out) {
    std::string error;
    if (std::fflush(out.file) != 0) error = std::strerror(errno);
    const bool copy = out.copyTo >= 0;
    if (copy) {
        if (error.empty()) error = copyInto(out.file, out.copyTo);
        // A regular file written in place ends where the new contents end.
        struct stat into, from;
        if (error.empty() && fstat(out.copyTo, &into) == 0 && S_ISREG(into.st_mode) &&
            fstat(fileno(out.file), &from) == 0 && ftruncate(out.copyTo, from.st_size) != 0)
            error = std::strerror(errno);
        if (out.copyTo != STDOUT_FILENO && close(out.copyTo) != 0 && error.empty())
            error = std::strerror(errno);
        out.copyTo = -1;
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
