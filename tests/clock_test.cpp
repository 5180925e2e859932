// SPDX-License-Identifier: MIT
#include "clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

TEST(ClockTest, MonotonicMillisecondsWithAFractionalPart) {
    const double start = clockMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const double later = clockMilliseconds();
    EXPECT_GE(later - start, 5.0);

    // A whole-millisecond clock would let a frame begin up to a millisecond early.
    bool fractional = false;
    double previous = clockMilliseconds();
    for (int i = 0; i < 1000 && !fractional; i++) {
        const double now = clockMilliseconds();
        EXPECT_GE(now, previous);
        fractional = now != std::floor(now);
        previous = now;
    }
    EXPECT_TRUE(fractional);
}
