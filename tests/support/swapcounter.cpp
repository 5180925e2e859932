// SPDX-License-Identifier: MIT
// Preloaded into the viewer: counts the frames it shows. Every glXSwapBuffers goes on to the
// real one, then the running count and the bytes of heap in use are written as two 8-byte
// numbers at the start of the file that ORBITREL_SWAP_COUNT names, where the test reads them
// while the viewer runs. With
// ORBITREL_SWAP_TIMES set, the monotonic clock in nanoseconds at each swap's call is appended
// there as 8 bytes, and with ORBITREL_CLEAR_TIMES set, likewise at each glClear, where a frame
// starts: the frame-interval benchmark reads both.
#include "next_symbol.h"

#include <GL/glx.h>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>

namespace {

/// The file the variable names, opened for writing and emptied; -1 without the variable.
int openNamed(const char* variable, int flags = 0) {
    const char* path = std::getenv(variable);
    return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | flags, 0644) : -1;
}

int openLog(const char* variable) {
    return openNamed(variable, O_APPEND);
}

void logTime(int fd) {
    if (fd < 0) return;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t ns = int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
    if (write(fd, &ns, sizeof ns) != sizeof ns) {
        // A short log only shortens the benchmark's sample.
    }
}

}  // namespace

extern "C" void glClear(GLbitfield mask) {
    using Clear = void (*)(GLbitfield);
    static const Clear real = nextSymbol<Clear>("glClear");
    static const int fd = openLog("ORBITREL_CLEAR_TIMES");
    logTime(fd);
    if (real) real(mask);
}

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap real = nextSymbol<Swap>("glXSwapBuffers");
    static const int fd = openNamed("ORBITREL_SWAP_COUNT");  // rewritten in place: no append
    static const int timesFd = openLog("ORBITREL_SWAP_TIMES");
    static uint64_t count = 0;
    logTime(timesFd);
    if (real) real(dpy, drawable);
    count++;
    // The heap in use, over all of malloc's arenas, follows the count: the soak test bounds
    // its growth more finely than the resident size shows it.
    const uint64_t record[2] = {count, uint64_t(mallinfo2().uordblks)};
    if (fd >= 0 && pwrite(fd, record, sizeof record, 0) != sizeof record) {
        // The test then sees the count stall, which is what it checks for.
    }
}
