// SPDX-License-Identifier: MIT
// Preloaded into orbitrel-export: kills it with SIGKILL at a chosen step of a numbered run's
// put-in-place. The steps are the calls of rename, link and rmdir on a name inside a hidden
// ".orbitrel-export." folder; once ORBITREL_KILL_AFTER of them have been done, the next one
// kills the process before it acts.
#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

std::atomic<long> done{0};

bool inRunFolder(const char* a, const char* b = nullptr) {
    return std::strstr(a, ".orbitrel-export.") || (b && std::strstr(b, ".orbitrel-export."));
}

void step() {
    const char* after = std::getenv("ORBITREL_KILL_AFTER");
    if (after && done++ == std::atol(after)) raise(SIGKILL);
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
    if (inRunFolder(from, to)) step();
    return real<int (*)(const char*, const char*)>("rename")(from, to);
}

extern "C" int link(const char* from, const char* to) {
    if (inRunFolder(from, to)) step();
    return real<int (*)(const char*, const char*)>("link")(from, to);
}

extern "C" int rmdir(const char* path) {
    if (inRunFolder(path)) step();
    return real<int (*)(const char*)>("rmdir")(path);
}
