// SPDX-License-Identifier: MIT
// The keys against the recording GL: what each changes, and whether it rebuilds the projection
// or draws a frame.
#include "keyboard.h"
#include "figure.h"
#include "support/glrecorder.h"
#include "support/lcg_reference.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <string>

namespace {

// Drives keyboard() with single keys and compares the program's global variables and the recorded
// GL calls before and after. Globals::now() takes the snapshot, and called() searches the record
// by name. The globals and glCalls outlive a key press, so the fixture resets them before each
// test, and tests that measure a later key clear the record again. Random frequencies are checked
// against a separate reference generator started from the same seed.
struct Globals {
    bool perspectiveView, animating;
    double zoom, freqX, freqY, freqZ, figureTime;
    uint32_t randomState;

    // The :: is needed because the members have the same names and would hide the globals. The
    // values must follow the order in which the members are declared.
    static Globals now() {
        return {::perspectiveView, ::animating, ::zoom,       ::freqX,
                ::freqY,           ::freqZ,     ::figureTime, randomizer.state};
    }
};

bool called(const char* name) {
    for (const GlCall& c : glCalls)
        if (c.name == name) return true;
    return false;
}

class KeyboardTest : public ::testing::Test {
  protected:
    // The table test also calls this between its cases. The three frequencies differ, with 7 the
    // largest, so a time step of 0.15 / 7 shows which one was used.
    void SetUp() override {
        freqX = 5, freqY = 3, freqZ = 7;
        figureTime = 0;
        zoom = 1;
        aspectRatio = 4.0 / 3.0;
        perspectiveView = true;
        animating = true;
        randomizer.setSeed(1);
        clearGlCalls();
        fakeClock = FakeClock();
    }
};

TEST_F(KeyboardTest, EachKeyAndItsEffect) {
    struct Case {
        unsigned char key;
        bool projection, frame;
        // Plain function pointers suffice, since the lambdas capture nothing and reach the state
        // through globals. A null setUp means that the fixture's state is used as it is.
        void (*setUp)();
        void (*check)(const Globals& before);
    };
    const Case cases[] = {
        {' ', false, true, nullptr, [](const Globals&) { EXPECT_EQ(figureTime, 0.15 / 7); }},
        {'2', true, false, nullptr,
         [](const Globals&) {
             EXPECT_FALSE(perspectiveView);
             EXPECT_TRUE(called("glOrtho"));
         }},
        {'3', true, false, [] { perspectiveView = false; },
         [](const Globals&) {
             EXPECT_TRUE(perspectiveView);
             EXPECT_TRUE(called("gluPerspective"));
         }},
        {'z', true, false, nullptr, [](const Globals&) { EXPECT_EQ(zoom, 0.8); }},
        {'Z', true, false, nullptr, [](const Globals&) { EXPECT_EQ(zoom, (1 / 0.8) * 1.0); }},
        {'a', false, false, nullptr, [](const Globals&) { EXPECT_FALSE(animating); }},
        {'a', false, false, [] { animating = false; },
         [](const Globals&) { EXPECT_TRUE(animating); }},
        {'r', false, false, nullptr,
         [](const Globals& before) { EXPECT_NE(randomizer.state, before.randomState); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(1, char(c.key)));
        // Each case starts afresh, then applies its own setup, and the snapshot comes last so that
        // it holds the state just before the key.
        SetUp();
        if (c.setUp) c.setUp();
        const Globals before = Globals::now();
        keyboard(c.key, 17, 23);
        c.check(before);
        // glLoadIdentity stands for a rebuilt projection and glClear for a drawn frame, so each
        // case also proves that the other did not happen.
        EXPECT_EQ(called("glLoadIdentity"), c.projection);
        EXPECT_EQ(called("glClear"), c.frame);
        EXPECT_EQ(randomizer.state != before.randomState, c.key == 'r') << "only r draws";
    }
}

TEST_F(KeyboardTest, ProjectionFollowsTheZoom) {
    keyboard('z', 0, 0);
    // The perspective projection takes four calls and the orthographic one three. The size is
    // asserted first because the lines below index into the record.
    ASSERT_EQ(glCalls.size(), 4u);
    EXPECT_EQ(glCalls[2].name, "gluPerspective");
    EXPECT_EQ(glCalls[2].args[0], 45 * 0.8);

    clearGlCalls();
    keyboard('2', 0, 0);
    ASSERT_EQ(glCalls.size(), 3u);
    // Zoom is still 0.8 from the first key, giving half extents of 3.2 by 2.4, which keep the 4:3
    // aspect ratio. The depth range of -3 to 3 does not scale.
    EXPECT_EQ(glCalls[2], (GlCall{"glOrtho", {-0.8 * 4, 0.8 * 4, -0.8 * 3, 0.8 * 3, -3, 3}}));
}

TEST_F(KeyboardTest, ZoomOutTakesTheQuotientFirst) {
    // Five steps bring zoom to about 0.32768, a value where the two orders of calculation round
    // differently. Starting from 1 they would agree.
    for (int i = 0; i < 5; i++) keyboard('z', 0, 0);
    const double in = zoom;
    keyboard('Z', 0, 0);
    EXPECT_EQ(zoom, (1 / 0.8) * in);
    EXPECT_NE(zoom, in / 0.8) << "this case must tell the two orders apart";
}

TEST_F(KeyboardTest, ZoomInThenOutIsExactlyOne) {
    keyboard('z', 0, 0);
    keyboard('Z', 0, 0);
    EXPECT_EQ(zoom, 1.0);

    // No bounds: the field of view goes to gluPerspective unchanged, even past 180 degrees.
    for (int i = 0; i < 7; i++) keyboard('Z', 0, 0);
    EXPECT_NEAR(45 * zoom, 214.6, 0.1);
    EXPECT_EQ(glCalls.back().name, "gluLookAt");
    EXPECT_EQ(glCalls[glCalls.size() - 2].args[0], 45 * zoom);
}

TEST_F(KeyboardTest, EveryOtherKeyDoesNothing) {
    // The handled keys, left out of the loop below. q must be among them because it would end the
    // test process.
    const std::string named = " 23zZarq";
    for (int key = 0; key < 256; key++) {
        if (named.find(char(key)) != std::string::npos) continue;
        SCOPED_TRACE(key);
        const Globals before = Globals::now();
        keyboard(static_cast<unsigned char>(key), 0, 0);
        const Globals after = Globals::now();
        EXPECT_EQ(before.perspectiveView, after.perspectiveView);
        EXPECT_EQ(before.animating, after.animating);
        EXPECT_EQ(before.zoom, after.zoom);
        EXPECT_EQ(before.freqX, after.freqX);
        EXPECT_EQ(before.freqY, after.freqY);
        EXPECT_EQ(before.freqZ, after.freqZ);
        EXPECT_EQ(before.figureTime, after.figureTime);
        EXPECT_EQ(before.randomState, after.randomState);
    }
    // The record is not cleared inside the loop, so this one check covers all the keys pressed.
    EXPECT_TRUE(glCalls.empty());
}

// randomInt(2, 15) + 2 from the reference rule.
double referenceFrequency(ReferenceLcg& ref) {
    // draw() % 14 is 0 to 13, so the result lies between 4 and 17.
    return double(2 + ref.draw() % 14 + 2);
}

TEST_F(KeyboardTest, RandomFrequenciesDrawXThenYAndZUntilAllDiffer) {
    // Seed 1 draws 9, 6, 12 from randomInt(2, 15): distinct at the first try.
    keyboard('r', 0, 0);
    // Each frequency is the draw plus 2: 9, 6 and 12 become 11, 8 and 14.
    EXPECT_EQ(freqX, 11);
    EXPECT_EQ(freqY, 8);
    EXPECT_EQ(freqZ, 14);
    EXPECT_EQ(randomizer.state, ReferenceLcg(1).stateAfter(3));

    // Seeds whose first tries collide redraw y and z together, x kept.
    int retried = 0;
    for (uint32_t seed = 1; seed < 200; seed++) {
        SCOPED_TRACE(seed);
        ReferenceLcg ref(seed);
        const double x = referenceFrequency(ref);
        double y, z;
        int draws = 1;
        do {
            y = referenceFrequency(ref);
            z = referenceFrequency(ref);
            draws += 2;
        } while (y == x || z == x || z == y);
        // One draw for x and two for the first y and z make 3, so a higher count means at least
        // one retry.
        retried += draws > 3;

        randomizer.setSeed(seed);
        keyboard('r', 0, 0);
        EXPECT_EQ(freqX, x);
        EXPECT_EQ(freqY, y);
        EXPECT_EQ(freqZ, z);
        // Equal states prove that the key used as many draws as the reference, which equal
        // frequencies alone would not.
        EXPECT_EQ(randomizer.state, uint32_t(ref.state));
        for (double f : {freqX, freqY, freqZ}) {
            EXPECT_GE(f, 4);
            EXPECT_LE(f, 17);
        }
    }
    // Guards the test itself: without enough colliding seeds the retry path would go unchecked.
    EXPECT_GT(retried, 10);

    // The next frame follows the new frequencies, from the same figure time.
    figureTime = 1.5;
    // The largest frequency is now x, not z as in the fixture, so the step must follow the
    // maximum: 0.15 / 12 = 0.0125.
    freqX = 12, freqY = 9, freqZ = 4;
    clearGlCalls();
    keyboard(' ', 0, 0);
    EXPECT_EQ(timeStep, 0.15 / 12);
    EXPECT_EQ(figureTime, 1.5 + 0.15 / 12);
}

TEST_F(KeyboardTest, QuitEndsTheProcessWithMinusOne) {
    // An exit status keeps the low eight bits, so -1 arrives as 255. The key runs in a child
    // process, and the test program lives on.
    EXPECT_EXIT(keyboard('q', 0, 0), ::testing::ExitedWithCode(255), "");
}

TEST_F(KeyboardTest, WaitSecondsBusyWaitsWholeMilliseconds) {
    waitSeconds(0.0257);
    const auto& r = fakeClock.readings;
    ASSERT_GE(r.size(), 2u);
    // 25.7 ms is cut to 25. The last reading has reached that and the one before it had not, so
    // the wait ends at the first reading that is late enough.
    EXPECT_GE(r.back() - r.front(), 25);
    EXPECT_LT(r[r.size() - 2] - r.front(), 25);
    EXPECT_TRUE(glCalls.empty());
}

}  // namespace
