// SPDX-License-Identifier: MIT
// Frames and new figures on a fixed grid of instants, so that a late one delays none after it
// and the rate is the one asked for, not less by each wake-up's lateness.
#ifndef ORBITREL_SAVER_FRAME_SLOTS_H
#define ORBITREL_SAVER_FRAME_SLOTS_H

#include <cstdint>

/// The first instant origin + k * period (k = 0, 1, ...) later than t; t itself for a period of
/// 0, which asks for no wait at all.
inline int64_t nextSlot(int64_t origin, int64_t period, int64_t t) {
    if (period <= 0) return t;
    if (t < origin) return origin;
    return origin + period * ((t - origin) / period + 1);
}

#endif
