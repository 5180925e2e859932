// SPDX-License-Identifier: MIT
// The dark look: each of the viewer's colours has a counterpart, the parts stay apart from one
// another and from the black background, and colours of no part pass unchanged.
#include "look.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The largest difference in one channel, in steps of a byte.
int distance(const Rgb& a, const Rgb& b) {
    return int(std::lround(
        255 * std::max({std::fabs(a.r - b.r), std::fabs(a.g - b.g), std::fabs(a.b - b.b)})));
}

}  // namespace

TEST(SaverDarkLook, EveryPartStandsApart) {
    const Rgb black = {0, 0, 0};
    EXPECT_EQ(kDarkLook[0].white, (Rgb{1, 1, 1}));
    EXPECT_EQ(kDarkLook[0].dark, black);
    for (const LookColour& a : kDarkLook) {
        SCOPED_TRACE(a.what);
        EXPECT_EQ(darkColour(a.white), a.dark);
        // Byte steps apart, 80 from black and 40 from one another: apart on any screen, and far
        // beyond the tests' tolerance of 8.
        if (&a != &kDarkLook[0]) {
            EXPECT_GE(distance(a.dark, black), 80);
        }
        for (const LookColour& b : kDarkLook) {
            if (&a == &b) continue;
            EXPECT_GE(distance(a.dark, b.dark), 40) << b.what;
            EXPECT_FALSE(a.white == b.white) << b.what;
        }
    }
}

TEST(SaverDarkLook, OtherColoursPass) {
    for (const Rgb c : {Rgb{0.5f, 0.5f, 0.5f}, Rgb{1, 0.9f, 0.91f}, Rgb{0, 1, 0}})
        EXPECT_EQ(darkColour(c), c);
}
