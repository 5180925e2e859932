// SPDX-License-Identifier: MIT
// Frame starts on a fixed grid, and the rate measured over it: a late frame delays none after
// it, and the default delay reads 50.0 frames a second.
#include "frame_rate.h"
#include "frame_slots.h"

#include <gtest/gtest.h>

TEST(SaverFrameSlots, NextOnTheGrid) {
    struct Case {
        int64_t origin, period, t, next;
        const char* what;
    };
    const Case cases[] = {
        {1000, 20, 1000, 1020, "a frame on its slot: the next slot"},
        {1000, 20, 1001, 1020, "woken late: still the next slot, not 20 after the wake"},
        {1000, 20, 1019, 1020, "woken very late: the slot stays"},
        {1000, 20, 1020, 1040, "on the next slot"},
        {1000, 20, 1065, 1080, "three slots missed: the next one on the grid"},
        {1000, 20, 990, 1000, "before the grid: its start"},
        {0, 60, 3 * 60 + 1, 4 * 60, "the fourth cycle after the third"},
        {5, 0, 123, 123, "no delay: at once"},
        {0, 60000000000, 119999999999, 120000000000, "a minute's grid in nanoseconds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(nextSlot(c.origin, c.period, c.t), c.next);
    }
}

// Frames woken a little after each 20 ms slot, up to 0.4 ms late: 50 frames in each second's
// report, over the time from the frame that opened it to the one that closed it.
TEST(SaverFrameRate, FiftyOnTheDefaultGrid) {
    FrameRate rate;
    const int64_t ms = 1000000;
    std::vector<RateReport> reports;
    for (int64_t k = 0; k <= 250; k++) {
        const int64_t late = (k * 7919) % 5 * ms / 10;
        if (auto r = rate.frame(k * 20 * ms + late, k * ms / 10)) reports.push_back(*r);
    }
    ASSERT_EQ(reports.size(), 5u);
    for (const RateReport& r : reports) {
        EXPECT_NEAR(r.framesPerSecond, 50.0, 0.05);
        EXPECT_NEAR(r.processorShare, 0.005, 0.0001);  // 0.1 ms of 20
    }
}

// The first report covers the frames after the first, not the first as well.
TEST(SaverFrameRate, TheFirstSpanCountsPeriods) {
    FrameRate rate;
    EXPECT_FALSE(rate.frame(0, 0));
    for (int64_t k = 1; k < 4; k++) EXPECT_FALSE(rate.frame(k * 250000000, 0));
    const auto r = rate.frame(1000000000, 500000000);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->framesPerSecond, 4.0);
    EXPECT_EQ(r->processorShare, 0.5);
}
