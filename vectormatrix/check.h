// SPDX-License-Identifier: MIT
// The library's assertions: on in every build, NDEBUG or not.
#ifndef ORBITREL_VECTORMATRIX_CHECK_H
#define ORBITREL_VECTORMATRIX_CHECK_H

[[noreturn]] void vectormatrixAssertFailed(const char* condition, int line);

/// Writes the condition, the module and the line to standard error, then aborts.
#define VECTORMATRIX_CHECK(condition) \
    ((condition) ? void(0) : vectormatrixAssertFailed(#condition, __LINE__))

#endif
