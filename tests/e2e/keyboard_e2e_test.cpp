// SPDX-License-Identifier: MIT
// The keys, pressed with xdotool on the real binary under a private Xvfb. Each step waits on
// the frames the viewer shows, counted by the preloaded swap counter, not on the clock.
#include "e2e.h"

#include <gtest/gtest.h>

namespace {

// A key reaches the viewer between two frames: when xdotool returns, the key has taken effect
// or will after the frame being drawn, if any.
TEST(KeyboardEndToEnd, PauseFreezesSpaceStepsAndResumeMovesOn) {
    Viewer viewer;
    viewer.waitForPicture();

    viewer.keys({"a"});
    const uint64_t afterPause = viewer.frames.frames();
    ASSERT_TRUE(viewer.frames.waitStill()) << "frames keep coming after a";
    const uint64_t paused = viewer.frames.frames();
    EXPECT_LE(paused, afterPause + 1) << "a pauses before the next frame";
    const Image pausedPicture = viewer.stillPicture();
    ASSERT_TRUE(viewer.frames.waitStill());
    EXPECT_EQ(viewer.frames.frames(), paused) << "no frame while paused";
    EXPECT_EQ(grab(viewer.dpy(), viewer.window), pausedPicture) << "a paused picture stays";

    viewer.keys({"space"});
    ASSERT_TRUE(viewer.frames.waitBeyond(paused)) << "space draws a frame";
    const Image stepped = viewer.stillPicture();
    EXPECT_FALSE(stepped == pausedPicture) << "the figure moved on one step";
    ASSERT_TRUE(viewer.frames.waitStill());
    EXPECT_EQ(viewer.frames.frames(), paused + 1) << "space draws one frame only";
    EXPECT_EQ(grab(viewer.dpy(), viewer.window), stepped);

    viewer.keys({"a"});
    ASSERT_TRUE(viewer.frames.waitBeyond(paused + 10)) << "a again resumes";
    EXPECT_FALSE(grab(viewer.dpy(), viewer.window) == stepped);
}

TEST(KeyboardEndToEnd, TopViewLooksDownTheZAxis) {
    Viewer viewer;
    viewer.waitForPicture();
    viewer.keys({"a", "2", "space"});
    const uint64_t sent = viewer.frames.frames();
    // Pausing first, the space frame is the last: one more may have been under way.
    ASSERT_TRUE(viewer.frames.waitStill()) << "frames keep coming after a";
    EXPECT_LE(viewer.frames.frames(), sent + 2);
    const Image top = viewer.stillPicture();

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
    const std::optional<int> status = viewer.quit();
    ASSERT_TRUE(status.has_value()) << "the viewer did not end";
    EXPECT_EQ(*status, 255);
}

// make run's wrapper around the real viewer: q is the viewer's normal end, reported as success.
TEST(KeyboardEndToEnd, MakeRunTakesQuitAsANormalEnd) {
    Viewer viewer({}, {ORBITREL_RUN_WRAPPER});
    viewer.waitForPicture();
    const std::optional<int> status = viewer.quit();
    ASSERT_TRUE(status.has_value()) << "the wrapper did not end";
    EXPECT_EQ(*status, 0);
}

}  // namespace
