// SPDX-License-Identifier: MIT
// The viewer's frames against the recording GL: which calls, in which order, with which values.
#include "figure.h"
#include "keyboard.h"
#include "startup.h"
#include "support/glrecorder.h"
#include "window.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

// An independent float vector for the expected corners, following the same precision rules:
// one float rounding per component operation, dot and cross products summed in double.
struct V {
    float x, y, z;
};
V add(V a, V b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V sub(V a, V b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V scale(float s, V v) {
    return {s * v.x, s * v.y, s * v.z};
}
V crossOf(V a, V b) {
    // The product of two floats fits a double exactly, so a component is rounded once by the
    // subtraction and once more on its way to float. With float products the last bits could
    // differ.
    return {float(double(a.y) * b.z - double(a.z) * b.y),
            float(double(a.z) * b.x - double(a.x) * b.z),
            float(double(a.x) * b.y - double(a.y) * b.x)};
}
V unit(V v) {
    const float m = float(std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z));
    // A vector shorter than 1e-5, the zero vector included, becomes the x axis instead of being
    // divided by a length near zero.
    if (m < 1e-5) return {1, 0, 0};
    return {v.x / m, v.y / m, v.z / m};
}
// Evaluated in double and rounded to float only at the end. The factors 4, 3 and 3 keep the curve
// inside the box that expectedFrame() lists, and 5, 3 and 7 are the frequencies SetUp() sets, so
// the expected frame holds for those alone.
V curve(double t) {
    return {float(4.0 * std::cos(5.0 * t)), float(3.0 * std::sin(3.0 * t)),
            float(3.0 * std::cos(7.0 * t))};
}

GlCall call(const char* name, std::vector<double> args = {}) {
    return {name, std::move(args)};
}
GlCall vertex(V v) {
    return call("glVertex3d", {v.x, v.y, v.z});
}

// The colours pass through float on purpose of the comparison: 0.9f enters the list as about
// 0.89999998, the float widened to double, and not as the double 0.9.
void primitive(std::vector<GlCall>& out, GLenum mode, float r, float g, float b, V c1, V c2, V c3,
               V c4) {
    out.push_back(call("glColor3f", {r, g, b}));
    out.push_back(call("glBegin", {double(mode)}));
    for (V c : {c1, c2, c3, c4}) out.push_back(vertex(c));
    out.push_back(call("glEnd"));
}

// The frame the initial figure (frequencies 5, 3, 7) draws at figure time t.
std::vector<GlCall> expectedFrame(double t) {
    std::vector<GlCall> out;
    out.push_back(call("glClear", {double(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT)}));

    out.push_back(call("glColor3f", {0.8f, 0.8f, 0.8f}));
    out.push_back(call("glLineWidth", {1}));
    // Four loops are enough for all twelve edges: the faces z = -3, z = 3, y = -3 and y = 3
    // already contain the edges of the two faces at x = -4 and x = 4. Their 16 vertices are what
    // RibbonLayers skips.
    const double box[4][4][3] = {
        {{-4, -3, -3}, {4, -3, -3}, {4, 3, -3}, {-4, 3, -3}},
        {{-4, -3, 3}, {4, -3, 3}, {4, 3, 3}, {-4, 3, 3}},
        {{-4, -3, 3}, {4, -3, 3}, {4, -3, -3}, {-4, -3, -3}},
        {{-4, 3, 3}, {4, 3, 3}, {4, 3, -3}, {-4, 3, -3}},
    };
    for (const auto& loop : box) {
        out.push_back(call("glBegin", {double(GL_LINE_LOOP)}));
        for (const auto& p : loop) out.push_back(call("glVertex3d", {p[0], p[1], p[2]}));
        out.push_back(call("glEnd"));
    }

    out.push_back(call("glLineWidth", {3}));
    out.push_back(call("glBegin", {double(GL_LINES)}));
    // Colours of the x, y and z axis in turn: red, blue, yellow. Each axis is a line from the
    // origin to 1 on its own coordinate.
    const double axes[3][3] = {{1, 0, 0}, {0, 0, 1}, {1, 1, 0}};
    for (int i = 0; i < 3; i++) {
        out.push_back(call("glColor3f", {axes[i][0], axes[i][1], axes[i][2]}));
        out.push_back(call("glVertex3d", {0, 0, 0}));
        out.push_back(call("glVertex3d", {i == 0 ? 1.0 : 0, i == 1 ? 1.0 : 0, i == 2 ? 1.0 : 0}));
    }
    out.push_back(call("glEnd"));

    // The largest frequency, 7, sets the step. SetUp() leaves timeStep at 0.01, so a frame matches
    // this list only if display() works out the step before it draws.
    const double step = 0.15 / 7;
    V point = curve(t);
    // The first segment needs a tangent from before it starts, taken from the point one step
    // earlier than t.
    V tangent = unit(sub(point, curve(t - step)));
    // A zero side puts both trailing corners of the first segment on the same point, so the ribbon
    // starts as a tip.
    V side = {0, 0, 0};
    for (int i = 0; i < 120; i++) {
        const V prevPoint = point, prevTangent = tangent, prevSide = side;
        // The time is summed step by step, since t + i * step can round differently and change the
        // last bits of the corners.
        t += step;
        point = curve(t);
        tangent = unit(sub(point, prevPoint));
        // Neither cross product is brought to unit length. The binormal is as long as the sine of
        // the angle between the two tangents, so the ribbon is wide where the curve bends sharply
        // and narrows to nothing where it runs straight.
        const V binormal = crossOf(tangent, prevTangent);
        side = crossOf(binormal, tangent);
        const V shift = scale(0.1f, binormal);
        // f1 and f4 are the two corners at the leading end, f2 and f3 those at the trailing end.
        // Listed from f1 to f4 they go round the quad without crossing it.
        const V f1 = add(point, side), f2 = add(prevPoint, prevSide);
        const V f3 = sub(prevPoint, prevSide), f4 = sub(point, side);
        out.push_back(call("glLineWidth", {2}));
        primitive(out, GL_LINE_LOOP, 1, 0, 0, f1, f2, f3, f4);
        // The second layer takes the corners as f1, f4, f3, f2, the opposite way round from the
        // first, each moved by the thickness.
        primitive(out, GL_LINE_LOOP, 0, 0, 1, sub(f1, shift), sub(f4, shift), sub(f3, shift),
                  sub(f2, shift));
        primitive(out, GL_QUADS, 1, 0.9f, 0.9f, f1, f2, f3, f4);
        primitive(out, GL_QUADS, 0.9f, 0.9f, 1, sub(f1, shift), sub(f4, shift), sub(f3, shift),
                  sub(f2, shift));
    }
    // The loop leaves t at the leading end of the last segment. One step back puts the ball at
    // that segment's trailing edge. The subtraction is part of the expected value, as it need not
    // give the same bits as the sum one step earlier.
    t -= step;

    out.push_back(call("glColor3f", {1, 1, 0}));
    out.push_back(call("glMatrixMode", {double(GL_MODELVIEW)}));
    out.push_back(call("glPushMatrix"));
    // The ball's place stays in double, so curve(), which rounds to float, cannot be used here.
    out.push_back(call("glTranslated", {4.0 * std::cos(5.0 * t), 3.0 * std::sin(3.0 * t),
                                        3.0 * std::cos(7.0 * t)}));
    out.push_back(call("glutSolidSphere", {0.4, 16, 16}));
    out.push_back(call("glColor3f", {0, 0, 0}));
    out.push_back(call("glLineWidth", {1}));
    out.push_back(call("glutWireSphere", {1.1 * 0.4, 16, 16}));
    out.push_back(call("glPopMatrix"));

    out.push_back(call("glFlush"));
    out.push_back(call("glutSwapBuffers"));
    return out;
}

// Reports the first call that differs, which a whole-list comparison would bury.
void expectCalls(const std::vector<GlCall>& want) {
    // Only the common length is compared call by call; the size check after the loop catches a
    // list that is too short or too long. A failed ASSERT leaves this helper, not the test that
    // called it.
    const size_t n = std::min(want.size(), glCalls.size());
    for (size_t i = 0; i < n; i++) {
        ASSERT_EQ(glCalls[i], want[i]) << "at call " << i;
    }
    ASSERT_EQ(glCalls.size(), want.size());
}

double expectedFar(bool far) {
    // The distance from the centre of the box to a corner: sqrt(4*4 + 3*3 + 3*3) = sqrt(34), about
    // 5.831. The eye is sqrt(937), about 30.610, from the centre, rounded to float first, so the
    // planes lie at about 24.779 and 36.441 and enclose the box from any side.
    const double h = std::sqrt(34.0);
    const double d = double(float(std::sqrt(8.0 * 8 + 12 * 12 + 27 * 27)));
    return far ? d + h : d - h;
}

// The viewpoint is multiplied into the projection matrix, right after gluPerspective, so the calls
// must stay in this order and no modelview call belongs here.
std::vector<GlCall> perspective(double fovy, double aspect) {
    return {call("glMatrixMode", {double(GL_PROJECTION)}), call("glLoadIdentity"),
            call("gluPerspective", {fovy, aspect, expectedFar(false), expectedFar(true)}),
            call("gluLookAt", {8, -12, 27, 0, 0, 0, 0, 0, 1})};
}

class FrameTest : public ::testing::Test {
  protected:
    // The viewer's state is global and outlives a test, so every value a test may change is set
    // back here. A new test that changes another global has to add it.
    void SetUp() override {
        freqX = 5, freqY = 3, freqZ = 7;
        figureTime = 0;
        timeStep = 0.01;
        zoom = 1;
        aspectRatio = 4.0 / 3.0;
        perspectiveView = true;
        animating = true;
        frameDelay = 0.02;
        clearGlCalls();
        fakeClock = FakeClock();
    }
};

TEST_F(FrameTest, StartValues) {
    EXPECT_EQ(eyePoint.getX(), 8.0f);
    EXPECT_EQ(eyePoint.getY(), -12.0f);
    EXPECT_EQ(eyePoint.getZ(), 27.0f);
    EXPECT_EQ(segmentCount, 120);
    EXPECT_EQ(static_cast<int>(windowWidth), 640);
    EXPECT_EQ(static_cast<int>(windowWidth / aspectRatio), 480);
    // near about 24.7795 and far about 36.4414
    EXPECT_NEAR(expectedFar(false), 24.7795, 1e-4);
    EXPECT_NEAR(expectedFar(true), 36.4414, 1e-4);
}

TEST_F(FrameTest, InitGL) {
    initGL();
    std::vector<GlCall> want = {call("glClearColor", {1, 1, 1, 0}), call("glPointSize", {4})};
    for (const GlCall& c : perspective(45, 4.0 / 3.0)) want.push_back(c);
    want.push_back(call("glShadeModel", {double(GL_FLAT)}));
    want.push_back(call("glEnable", {double(GL_DEPTH_TEST)}));
    expectCalls(want);
}

// The one start-up of the viewer, the export tool and the display benchmark, in its fixed
// order: display mode, size, position, title, the six callbacks, then initGL.
TEST_F(FrameTest, OpenViewerWindow) {
    struct Case {
        int width, height;  // 0: the default size
    };
    for (const Case c : {Case{0, 0}, Case{320, 200}}) {
        SCOPED_TRACE(c.width);
        // SetUp() runs once for the whole test, so the second size would otherwise be compared
        // with the calls of both windows.
        clearGlCalls();
        createdWindowTitle.clear();
        if (c.width)
            openViewerWindow(c.width, c.height);
        else
            openViewerWindow();
        const double width = c.width ? c.width : 640, height = c.width ? c.height : 480;
        std::vector<GlCall> want = {
            call("glutInitDisplayMode", {double(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH)}),
            call("glutInitWindowSize", {width, height}),
            call("glutInitWindowPosition", {100, 150}),
            call("glutCreateWindow"),
            call("glutDisplayFunc", {callbackArgument(reinterpret_cast<const void*>(display))}),
            call("glutReshapeFunc", {callbackArgument(reinterpret_cast<const void*>(reshape))}),
            call("glutKeyboardFunc", {callbackArgument(reinterpret_cast<const void*>(keyboard))}),
            call("glutMouseFunc", {callbackArgument(reinterpret_cast<const void*>(mouse))}),
            call("glutMotionFunc", {callbackArgument(reinterpret_cast<const void*>(motion))}),
            call("glutIdleFunc", {callbackArgument(reinterpret_cast<const void*>(idle))}),
            call("glClearColor", {1, 1, 1, 0}),
            call("glPointSize", {4})};
        // The 320 by 200 window also starts with 4/3 and not 1.6: opening it leaves aspectRatio
        // alone, which changes only with a reshape.
        for (const GlCall& p : perspective(45, 4.0 / 3.0)) want.push_back(p);
        want.push_back(call("glShadeModel", {double(GL_FLAT)}));
        want.push_back(call("glEnable", {double(GL_DEPTH_TEST)}));
        expectCalls(want);
        EXPECT_EQ(createdWindowTitle, "Orbitrel, Ver. 2, Sept 25, 2003, Varnholt");
    }
}

TEST_F(FrameTest, SetProjectionInBothViews) {
    // In perspective the zoom scales the angle of view, 45 * 0.8 = 36 degrees. In the parallel
    // view below it scales the half extents instead, to 3.2 by 2.4, while the depth stays from -3
    // to 3 and no viewpoint is set.
    setProjection(0.8);
    expectCalls(perspective(45 * 0.8, 4.0 / 3.0));

    clearGlCalls();
    perspectiveView = false;
    setProjection(0.8);
    expectCalls({call("glMatrixMode", {double(GL_PROJECTION)}), call("glLoadIdentity"),
                 call("glOrtho", {-0.8 * 4, 0.8 * 4, -0.8 * 3, 0.8 * 3, -3, 3})});
}

TEST_F(FrameTest, ReshapeFollowsTheWindow) {
    zoom = 1.25;
    reshape(800, 400);
    EXPECT_EQ(aspectRatio, 2.0);
    std::vector<GlCall> want = perspective(45 * 1.25, 2.0);
    want.push_back(call("glViewport", {0, 0, 800, 400}));
    expectCalls(want);

    // A zero height (a minimised window) keeps the last aspect ratio but still sets the viewport.
    clearGlCalls();
    reshape(640, 0);
    EXPECT_EQ(aspectRatio, 2.0);
    want = perspective(45 * 1.25, 2.0);
    want.push_back(call("glViewport", {0, 0, 640, 0}));
    expectCalls(want);
}

TEST_F(FrameTest, DisplayDrawsTheWholeFrame) {
    display();
    expectCalls(expectedFrame(0.0));

    clearGlCalls();
    display();
    // The second frame starts exactly one step later, so display() moves figureTime by one step,
    // not by the 120 it samples for the ribbon.
    expectCalls(expectedFrame(0.15 / 7));
}

TEST_F(FrameTest, RibbonLayers) {
    display();
    // Vertices of the ribbon's primitives: after the box (4 loops) and the axes.
    std::vector<std::vector<double>> corners;
    for (const GlCall& c : glCalls)
        if (c.name == "glVertex3d") corners.push_back(c.args);
    // Drops the 16 corners of the box and the 6 ends of the axes. What remains is 16 vertices a
    // segment: four primitives of four corners, in the order first outline, second outline, first
    // fill, second fill.
    corners.erase(corners.begin(), corners.begin() + 16 + 6);
    ASSERT_EQ(corners.size(), 120u * 16);

    auto at = [&](int segment, int primitive, int corner) {
        return corners[segment * 16 + primitive * 4 + corner];
    };
    // The tail tapers to a point: the first trailing edge has zero width.
    EXPECT_EQ(at(0, 0, 1), at(0, 0, 2));
    for (int s = 1; s < 120; s++) {
        SCOPED_TRACE(s);
        // The first layer is continuous: each trailing edge is the previous leading edge.
        EXPECT_EQ(at(s, 0, 1), at(s - 1, 0, 0));
        EXPECT_EQ(at(s, 0, 2), at(s - 1, 0, 3));
        // Outline and fill share their corners.
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(at(s, 0, k), at(s, 2, k));
            EXPECT_EQ(at(s, 1, k), at(s, 3, k));
        }
    }
}

// One segment's corners by hand: the first layer runs from the leading end's outer corner
// back over the trailing edge; the second is shifted by -thickness * binormal and reversed.
TEST_F(FrameTest, RibbonCornersOfOneSegment) {
    // Worked through: the leading corner is 1 + 2 * 0.5 = 2 in x, the trailing one 0 + 2 * 0.25 =
    // 0.5 in y, and the second layer lies 0.5 * 2 = 1 lower in z. All these values are exact in
    // float, so they can be compared for equality.
    const RibbonCorners<cVector3> c =
        ribbonCorners(cVector3(1, 2, 3), cVector3(0, 0, 0), cVector3(0.5f, 0, 0),
                      cVector3(0, 0.25f, 0), cVector3(0, 0, 2), 2.0f, 0.5f);
    const cVector3 first[4] = {{2, 2, 3}, {0, 0.5f, 0}, {0, -0.5f, 0}, {0, 2, 3}};
    const cVector3 second[4] = {{2, 2, 2}, {0, 2, 2}, {0, -0.5f, -1}, {0, 0.5f, -1}};
    for (int k = 0; k < 4; k++) {
        SCOPED_TRACE(k);
        EXPECT_EQ(c.first[k].getX(), first[k].getX());
        EXPECT_EQ(c.first[k].getY(), first[k].getY());
        EXPECT_EQ(c.first[k].getZ(), first[k].getZ());
        EXPECT_EQ(c.second[k].getX(), second[k].getX());
        EXPECT_EQ(c.second[k].getY(), second[k].getY());
        EXPECT_EQ(c.second[k].getZ(), second[k].getZ());
    }
}

TEST_F(FrameTest, DisplayAdvancesFigureTimeByOneStep) {
    double t = 0;
    for (int i = 0; i < 5; i++) {
        display();
        // Five separate additions, as 5 * step could differ from the sum in the last bit.
        t += 0.15 / 7;
        EXPECT_EQ(figureTime, t);
    }
    EXPECT_EQ(timeStep, 0.15 / 7);
}

// Reaching a far frame without drawing must land on the very bits that drawing every frame
// reaches, whatever the frequencies (the start's, after "r", a fraction) and the start time.
TEST_F(FrameTest, AdvanceFramesLandsWhereDisplaysDo) {
    struct Case {
        const char* keys;
        double fx, fy, fz, start;
    };
    const Case cases[] = {
        {"", 5, 3, 7, 0}, {"r", 5, 3, 7, 0}, {"rr", 5, 3, 7, 1.5}, {"", 7.9, 3, 2, 0.1}};
    for (const Case& c : cases) {
        for (const unsigned long long n : {0ULL, 1ULL, 293ULL, 294ULL, 10000ULL}) {
            SCOPED_TRACE(::testing::Message() << "keys \"" << c.keys << "\" frames " << n);
            double result[2][2];
            for (int way = 0; way < 2; way++) {
                freqX = c.fx, freqY = c.fy, freqZ = c.fz;
                figureTime = c.start;
                timeStep = 0.01;
                // Seeded again for each way, so that "r" gives both the same frequencies;
                // otherwise the two results could not be compared.
                randomizer.setSeed(7);
                for (const char* k = c.keys; *k; k++)
                    keyboard(static_cast<unsigned char>(*k), 0, 0);
                if (way == 0) {
                    for (unsigned long long i = 0; i < n; i++) {
                        // A frame records about 3500 calls, so 10000 frames would pile up
                        // millions. It also leaves the list empty for the check that
                        // advanceFrames() draws nothing.
                        display();
                        clearGlCalls();
                    }
                } else {
                    advanceFrames(n);
                    EXPECT_TRUE(glCalls.empty());
                }
                result[way][0] = figureTime;
                result[way][1] = timeStep;
            }
            // Compared for exact equality, so a shortcut such as start + n * step would not do.
            // For 0 frames timeStep too must stay as it was.
            EXPECT_EQ(result[1][0], result[0][0]);
            EXPECT_EQ(result[1][1], result[0][1]);
        }
    }
}

TEST_F(FrameTest, TimeStepFollowsTheLargestFrequency) {
    struct Case {
        double fx, fy, fz, step;
    };
    const Case cases[] = {
        {5, 3, 7, 0.15 / 7},   {12, 9, 4, 0.15 / 12}, {4, 9, 12, 0.15 / 12},
        {9, 12, 4, 0.15 / 12}, {7.9, 3, 2, 0.15 / 7}, {3, 2, 7.9, 0.15 / 7},
    };
    // The largest frequency stands in each of the three places once, and its fraction is dropped:
    // 7.9 counts as 7 and gives 0.15 / 7.
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.fx << " " << c.fy << " " << c.fz);
        freqX = c.fx, freqY = c.fy, freqZ = c.fz;
        updateTimeStep();
        EXPECT_EQ(timeStep, c.step);
    }
}

TEST_F(FrameTest, IdleWhilePausedDrawsNothing) {
    animating = false;
    idle();
    EXPECT_TRUE(glCalls.empty());
    EXPECT_TRUE(fakeClock.readings.empty());
    EXPECT_EQ(figureTime, 0.0);
}

TEST_F(FrameTest, IdleDrawsOneFrameAndWaitsFromBeforeIt) {
    struct Case {
        double delay;
        double waitMs;  // the delay in whole milliseconds
    };
    const Case cases[] = {{0.02, 20}, {0.0355, 35}, {0.0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.delay);
        // Starts each delay with an empty call list, a fresh clock and figure time 0. It also sets
        // frameDelay to 0.02, so the case's own delay has to come after it.
        SetUp();
        frameDelay = c.delay;
        idle();
        const size_t frameCalls = expectedFrame(0).size();
        EXPECT_EQ(glCalls.size(), frameCalls);

        const auto& r = fakeClock.readings;
        ASSERT_GE(r.size(), 2u);
        EXPECT_EQ(fakeClock.callsBefore.front(), 0u) << "the deadline is read before drawing";
        // Every later reading comes after the complete frame: the time spent drawing counts
        // towards the delay, and no reading falls in the middle of a frame.
        for (size_t i = 1; i < r.size(); i++) EXPECT_EQ(fakeClock.callsBefore[i], frameCalls);
        EXPECT_GE(r.back(), r.front() + c.waitMs);
        // With more than two readings, the last but one must still be short of the deadline, so
        // the wait ends at the first reading that reaches it. With just two, the last but one is
        // the starting time itself, and a delay of 0 would fail the check.
        if (r.size() > 2) {
            EXPECT_LT(r[r.size() - 2], r.front() + c.waitMs);
        }
    }
}

TEST_F(FrameTest, VectorVertexIsOneDoubleCall) {
    cVector3(1, 2, 3).glVertex();
    expectCalls({call("glVertex3d", {1.0, 2.0, 3.0})});
}

TEST_F(FrameTest, MouseCallbacksDoNothing) {
    mouse(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
    motion(20, 20);
    EXPECT_TRUE(glCalls.empty());
    EXPECT_EQ(figureTime, 0.0);
}

}  // namespace
