// SPDX-License-Identifier: MIT
// The seed of a start without -seed: XScreenSaver starts one module a screen within the same
// second, and each must draw a figure of its own.
#ifndef ORBITREL_SAVER_START_SEED_H
#define ORBITREL_SAVER_START_SEED_H

#include <cstdint>

/// A seed mixed from the calendar time in nanoseconds, the process and the window with its
/// screen; any one of them changed by one gives an unrelated seed.
uint32_t startSeed(uint64_t nanoseconds, uint64_t process, uint64_t window, uint64_t screen);

#endif
