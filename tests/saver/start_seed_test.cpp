// SPDX-License-Identifier: MIT
// The seed of a start without -seed: the same inputs give the same seed, and a neighbour in any
// one of them (the next nanosecond, the next process, the next window or screen) another.
#include "start_seed.h"

#include <gtest/gtest.h>

TEST(SaverStartSeed, EachInputCounts) {
    const uint64_t ns = 1767600000123456789u, pid = 4242, window = 0x1e00003, screen = 0;
    const uint32_t base = startSeed(ns, pid, window, screen);
    EXPECT_EQ(startSeed(ns, pid, window, screen), base);
    struct Case {
        const char* what;
        uint32_t seed;
    };
    const Case cases[] = {
        {"a nanosecond later", startSeed(ns + 1, pid, window, screen)},
        {"a second later", startSeed(ns + 1000000000, pid, window, screen)},
        {"the next process", startSeed(ns, pid + 1, window, screen)},
        {"the next window", startSeed(ns, pid, window + 1, screen)},
        {"the next screen", startSeed(ns, pid, window, screen + 1)},
        {"process and window swapped", startSeed(ns, window, pid, screen)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NE(c.seed, base);
        // Unrelated, not a neighbour: at least 8 of the 32 bits differ.
        EXPECT_GE(__builtin_popcount(c.seed ^ base), 8) << std::hex << c.seed << " " << base;
    }
}
