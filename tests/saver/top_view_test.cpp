// SPDX-License-Identifier: MIT
// The saver's view from above on pictures of every shape: one scale for x and y, the box and
// the figure's reach out of it in view and centred, the depth enclosing the marker at the
// box's top.
#include "top_view.h"

#include <gtest/gtest.h>

TEST(SaverTopView, WholeAndUnstretchedOnEveryShape) {
    struct Case {
        const char* what;
        double aspect;
        OrthoPlanes want;
    };
    // The viewer's box 4, 3, 3 and a reach of 0.5: 4.5 by 3.5 at least.
    const Case cases[] = {
        {"4:3, height first", 4.0 / 3, {-3.5 * 4 / 3, 3.5 * 4 / 3, -3.5, 3.5, -3.5, 3.5}},
        {"16:9", 16.0 / 9, {-3.5 * 16 / 9, 3.5 * 16 / 9, -3.5, 3.5, -3.5, 3.5}},
        {"9:16, width first", 9.0 / 16, {-4.5, 4.5, -4.5 * 16 / 9, 4.5 * 16 / 9, -3.5, 3.5}},
        {"9:7, both at once", 9.0 / 7, {-4.5, 4.5, -3.5, 3.5, -3.5, 3.5}},
        {"1:1", 1, {-4.5, 4.5, -4.5, 4.5, -3.5, 3.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const OrthoPlanes p = topViewPlanes(c.aspect, 4, 3, 3, 0.5);
        EXPECT_DOUBLE_EQ(p.left, c.want.left);
        EXPECT_DOUBLE_EQ(p.right, c.want.right);
        EXPECT_DOUBLE_EQ(p.bottom, c.want.bottom);
        EXPECT_DOUBLE_EQ(p.top, c.want.top);
        EXPECT_EQ(p.near, c.want.near);
        EXPECT_EQ(p.far, c.want.far);
        // One scale: the extents' ratio is the picture's.
        EXPECT_DOUBLE_EQ((p.right - p.left) / (p.top - p.bottom), c.aspect);
    }
}

// The viewer's marker of 0.4 reaches 0.44 out, its ribbon of width 1 and thickness 0.1 up to
// 1.1: the ribbon's reach, with a twentieth more.
TEST(SaverTopView, ReachOfRibbonAndMarker) {
    EXPECT_DOUBLE_EQ(topViewReach(0.4, 1, 0.1), 1.05 * 1.1);
    EXPECT_DOUBLE_EQ(topViewReach(2, 1, 0.1), 1.05 * 2.2);
}
