// SPDX-License-Identifier: MIT
#include "output.h"

#include "cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string failure(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

/// The file's folder ("./" for a bare name) and its name in it.
std::pair<std::string, std::string> split(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {"./", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

/// A hidden name beside the output that nothing else uses yet, given to the unnamed file.
std::string linkHidden(int fd, const std::string& path, std::string& error) {
    const auto [dir, name] = split(path);
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        unsigned char random[6] = {};
        if (getrandom(random, sizeof random, 0) != ssize_t(sizeof random)) {
            error = failure("cannot name the file");
            return "";
        }
        std::string hidden = dir + "." + name + ".";
        for (unsigned char r : random) hidden += letters[r % (sizeof letters - 1)];
        // Until the name is registered for removal, a signal must not end the run.
        sigset_t fatal, old;
        sigemptyset(&fatal);
        for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, s);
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

}  // namespace

std::string openOutput(const std::string& path, PendingOutput& out) {
    struct stat s;
    if (stat(path.c_str(), &s) == 0 && S_ISDIR(s.st_mode)) return "it is a directory";
    out = PendingOutput{path, "", "", nullptr};
    const auto [dir, name] = split(path);

    // The file has no name until it is complete; children open it through this process's
    // descriptor. Like any new file, it is subject to the umask.
    int fd = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd >= 0) {
        out.access = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
        if (access(out.access.c_str(), W_OK) != 0) {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0) {
        // Not every filesystem has unnamed files: a hidden one beside the output instead.
        out.temporary = dir + "." + name + ".XXXXXX";
        fd = mkostemp(out.temporary.data(), O_CLOEXEC);
        if (fd < 0) return std::strerror(errno);
        registerTemporary(out.temporary);
        out.access = out.temporary;
        const mode_t mask = umask(0);
        umask(mask);
        fchmod(fd, 0666 & ~mask);
    }
    out.file = fdopen(fd, "wb");
    if (!out.file) return std::strerror(errno);
    return "";
}

std::string commitOutput(PendingOutput& out) {
    std::string error;
    if (std::fflush(out.file) != 0 || fsync(fileno(out.file)) != 0) error = std::strerror(errno);
    if (error.empty() && out.temporary.empty())
        out.temporary = linkHidden(fileno(out.file), out.path, error);
    if (std::fclose(out.file) != 0 && error.empty()) error = std::strerror(errno);
    out.file = nullptr;
    if (error.empty() && std::rename(out.temporary.c_str(), out.path.c_str()) != 0)
        error = std::strerror(errno);
    if (!error.empty() && !out.temporary.empty()) unlink(out.temporary.c_str());
    releaseTemporary();
    return error;
}
