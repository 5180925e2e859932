// SPDX-License-Identifier: MIT
// For libraries preloaded into a program: the function that a name would have meant without
// them, to pass each call on to.
#ifndef ORBITREL_TESTS_NEXT_SYMBOL_H
#define ORBITREL_TESTS_NEXT_SYMBOL_H

#include <dlfcn.h>

#include <cstring>

/// The next definition of name after the calling library's own, as a pointer of type F; null
/// when there is none.
template <class F>
F nextSymbol(const char* name) {
    F f = nullptr;
    void* symbol = dlsym(RTLD_NEXT, name);
    std::memcpy(&f, &symbol, sizeof f);
    return f;
}

#endif
