// The keys, pressed with xdotool on the real binary under a private Xvfb.
#include "e2e.h"

#include <gtest/gtest.h>

namespace {

// Frames come at most every 20 ms; half a second is many frames when animating.
constexpr double kSettle = 0.5;

TEST(KeyboardEndToEnd, PauseFreezesSpaceStepsAndResumeMovesOn) {
    Viewer viewer;
    viewer.waitForPicture();

    sendKeys(viewer.server, viewer.window, {"a"});
    sleepSeconds(kSettle);
    const Image paused = grab(viewer.dpy(), viewer.window);
    sleepSeconds(0.3);
    EXPECT_EQ(grab(viewer.dpy(), viewer.window), paused) << "a paused picture stays";

    sendKeys(viewer.server, viewer.window, {"space"});
    sleepSeconds(kSettle);
    const Image stepped = grab(viewer.dpy(), viewer.window);
    EXPECT_FALSE(stepped == paused) << "space draws the next frame";
    sleepSeconds(0.3);
    EXPECT_EQ(grab(viewer.dpy(), viewer.window), stepped) << "and only one";

    sendKeys(viewer.server, viewer.window, {"a"});
    sleepSeconds(kSettle);
    EXPECT_FALSE(grab(viewer.dpy(), viewer.window) == stepped) << "a again resumes";
}

TEST(KeyboardEndToEnd, TopViewLooksDownTheZAxis) {
    Viewer viewer;
    viewer.waitForPicture();
    sendKeys(viewer.server, viewer.window, {"a", "2", "space"});
    sleepSeconds(kSettle);
    const Image top = grab(viewer.dpy(), viewer.window);

    // x from -4 to 4 and y from -3 to 3 fill the 640 by 480 window: 80 pixels per unit, the
    // origin in the middle, the red x axis to the right and the blue y axis upwards.
    int red = 0, blue = 0;
    for (int i = 10; i <= 70; i += 10) {
        red += countNear(top, 320 + i, 240, 1, [](uint32_t p) { return p == kRed; }) > 0;
        blue += countNear(top, 320, 240 - i, 1, [](uint32_t p) { return p == kBlue; }) > 0;
    }
    EXPECT_GE(red, 5);
    EXPECT_GE(blue, 5);
    // The perspective view's axes point elsewhere: nothing of them to the left or below.
    EXPECT_EQ(countNear(top, 280, 240, 1, [](uint32_t p) { return p == kRed; }), 0);
    EXPECT_EQ(countNear(top, 320, 280, 1, [](uint32_t p) { return p == kBlue; }), 0);
    if (HasFailure()) top.writePpm("top_view_failure.ppm");
}

TEST(KeyboardEndToEnd, QuitExitsWithStatus255) {
    Viewer viewer;
    viewer.waitForPicture();
    sendKeys(viewer.server, viewer.window, {"q"});
    const std::optional<int> status = viewer.process.waitExit(10);
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_EQ(*status, 255);
}

}  // namespace
