// SPDX-License-Identifier: MIT
// Preloaded into orbitrel-export: faults at chosen steps of putting its files in place. The
// steps are the calls of rename, link and rmdir on a name inside a hidden ".orbitrel-export."
// folder or file, counted from 0.
//   ORBITREL_KILL_AFTER=N   the step after N steps kills the process before it acts, with
//                           SIGKILL or the signal ORBITREL_KILL_SIGNAL names
//   ORBITREL_FAIL_AFTER=N   the step after N steps, and ORBITREL_FAIL_COUNT - 1 (default 0)
//                           more, fail with EIO without acting
//   ORBITREL_NO_LINKS=1     as on vfat: link fails with EPERM, open with O_TMPFILE with
//                           EOPNOTSUPP
//   ORBITREL_FAIL_LINKAT=1  linkat, which names an unnamed file, fails with EIO
//   ORBITREL_STEPS_FILE=F   the number of steps taken is written to F at exit
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> done{0};

long setting(const char* name, long otherwise) {
    const char* value = std::getenv(name);
    return value && *value ? std::atol(value) : otherwise;
}

bool inRunFolder(const char* a, const char* b = nullptr) {
    return std::strstr(a, ".orbitrel-export.") || (b && std::strstr(b, ".orbitrel-export."));
}

/// Counts a step; false when it is to fail.
bool step() {
    const long at = done++;
    if (at == setting("ORBITREL_KILL_AFTER", -1))
        raise(int(setting("ORBITREL_KILL_SIGNAL", SIGKILL)));
    const long fail = setting("ORBITREL_FAIL_AFTER", -1);
    if (fail >= 0 && at >= fail && at < fail + setting("ORBITREL_FAIL_COUNT", 1)) {
        errno = EIO;
        return false;
    }
    return true;
}

bool noLinks() {
    return setting("ORBITREL_NO_LINKS", 0) != 0;
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

__attribute__((destructor)) void reportSteps() {
    const char* file = std::getenv("ORBITREL_STEPS_FILE");
    if (!file) return;
    const int fd = ::open(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return;
    char text[24];
    const int n = std::snprintf(text, sizeof text, "%ld\n", done.load());
    if (n > 0 && write(fd, text, size_t(n)) < 0) {
    }
    close(fd);
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (inRunFolder(from, to) && !step()) return -1;
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int link(const char* from, const char* to) {
    if (inRunFolder(from, to) && !step()) return -1;
    if (noLinks()) {
        errno = EPERM;
        return -1;
    }
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    if (setting("ORBITREL_FAIL_LINKAT", 0) != 0) {
        errno = EIO;
        return -1;
    }
    return real<int (*)(int, const char*, int, const char*, int)>("linkat")(fromFolder, from,
                                                                            toFolder, to, flags);
}

extern "C" int rmdir(const char* path) {
    if (inRunFolder(path) && !step()) return -1;
    return real<int (*)(const char*)>("rmdir")(path);
}

extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | __O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    if ((flags & __O_TMPFILE) == __O_TMPFILE && noLinks()) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return real<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}
