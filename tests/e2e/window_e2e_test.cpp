// SPDX-License-Identifier: MIT
// The real binary with the real freeglut and Mesa under a private Xvfb.
#include "e2e.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(WindowEndToEnd, OpensTheWindowAndDrawsTheFigure) {
    Viewer viewer;
    const Geometry g = windowGeometry(viewer.dpy(), viewer.window);
    EXPECT_EQ(g.width, 640);
    EXPECT_EQ(g.height, 480);
    EXPECT_EQ(g.x, 100);
    EXPECT_EQ(g.y, 150);
    EXPECT_EQ(windowTitle(viewer.dpy(), viewer.window), kTitle);

    const Image shot = viewer.waitForPicture();
    ASSERT_EQ(shot.width, 640);
    const Camera camera;

    for (auto [x, y] : {std::pair{2, 2}, {637, 2}, {2, 477}, {637, 477}})
        EXPECT_EQ(shot.at(x, y), kWhite) << x << "," << y;

    // The grey box: most of its edge midpoints (those the ribbon does not hide) are grey.
    const double c[2] = {-1, 1};
    int edges = 0, grey = 0;
    for (double a : c)
        for (double b : c) {
            const double mids[3][3] = {{0, 3 * a, 3 * b}, {4 * a, 0, 3 * b}, {4 * a, 3 * b, 0}};
            for (const auto& m : mids) {
                const auto [px, py] = camera.project(m[0], m[1], m[2]);
                edges++;
                grey += countNear(shot, px, py, 2, [](uint32_t p) { return p == kGrey; }) > 0;
            }
        }
    EXPECT_GE(grey, 8) << "of " << edges << " edge midpoints";

    // Red and blue ribbon outlines, their pale fills and the yellow marker all lie inside the
    // box's outline, and red, blue and yellow are found away from the axes of those colours.
    const auto [left, top, right, bottom] = camera.boxBounds();
    int red = 0, blue = 0, paleRed = 0, paleBlue = 0, yellow = 0, outside = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint32_t p = shot.at(x, y);
            const bool inBox = x >= left && x <= right && y >= top && y <= bottom;
            if (p == kRed && camera.awayFromAxis(x, y, 0))
                red++;
            else if (p == kBlue && camera.awayFromAxis(x, y, 1))
                blue++;
            else if (p == kYellow && camera.awayFromAxis(x, y, 2))
                yellow++;
            else if (isPaleRed(p))
                paleRed++;
            else if (isPaleBlue(p))
                paleBlue++;
            else
                continue;
            outside += !inBox;
        }
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    EXPECT_GT(paleRed, 200);
    EXPECT_GT(paleBlue, 50);
    EXPECT_GT(yellow, 20) << "the marker sphere";
    EXPECT_EQ(outside, 0);
    if (HasFailure()) shot.writePpm("window_e2e_failure.ppm");
}

}  // namespace
