// Preloaded into the viewer: counts the frames it shows. Every glXSwapBuffers goes on to the
// real one, then the running count is written as 8 bytes at the start of the file that
// ORBITREL_SWAP_COUNT names, where the test reads it while the viewer runs.
#include <GL/glx.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static const Swap real = [] {
        Swap f = nullptr;
        void* symbol = dlsym(RTLD_NEXT, "glXSwapBuffers");
        std::memcpy(&f, &symbol, sizeof f);
        return f;
    }();
    static const int fd = [] {
        const char* path = std::getenv("ORBITREL_SWAP_COUNT");
        return path ? open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
    }();
    static uint64_t count = 0;
    if (real) real(dpy, drawable);
    count++;
    if (fd >= 0 && pwrite(fd, &count, sizeof count, 0) != sizeof count) {
        // The test then sees the count stall, which is what it checks for.
    }
}
