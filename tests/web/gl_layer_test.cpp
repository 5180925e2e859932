// SPDX-License-Identifier: MIT
// The web build's GL layer against a stand-in for WebGL: what each primitive becomes, in which
// colours, in which draws, and the matrices the layer keeps.
// This file stands in for WebGL under the plain names, as the layer's own source calls it.
#define ORBITREL_GL_LAYER_IMPLEMENTATION
#include "../../web/gl_layer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

struct Vertex {
    float x, y, z, w, r, g, b;
};

struct Primitive {
    GLenum mode;
    std::vector<Vertex> vertices;
};

// What the layer hands to WebGL: each draw, and the calls around them in order.
std::vector<Primitive> drawn;
std::vector<std::string> calls;
std::vector<unsigned char> bufferData;
struct Attribute {
    size_t offset = 0;
    int stride = 0, size = 0;
};
Attribute attributes[2];
float pointSizeUniform = 0;
std::vector<float> pointSizes;  // the point size of each draw of points
std::array<float, 16> modelview, projection;

std::array<float, 16> identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// The matrices above, made the layer's current ones.
void useMatrices() {
    layerMatrixMode(GL_PROJECTION);
    layerLoadMatrixf(projection.data());
    layerMatrixMode(GL_MODELVIEW);
    layerLoadMatrixf(modelview.data());
}

std::array<float, 16> current(GLenum name) {
    std::array<float, 16> m;
    layerGetMatrix(name, m.data());
    return m;
}

const float* at(const Attribute& a, GLint i) {
    return reinterpret_cast<const float*>(bufferData.data() + a.offset + size_t(i) * a.stride);
}

}  // namespace

extern "C" {
GLuint glCreateShader(GLenum) {
    return 1;
}
void glShaderSource(GLuint, GLsizei, const GLchar* const*, const GLint*) {}
void glCompileShader(GLuint) {}
GLuint glCreateProgram() {
    return 1;
}
void glAttachShader(GLuint, GLuint) {}
void glBindAttribLocation(GLuint, GLuint, const GLchar*) {}
void glLinkProgram(GLuint) {}
void glUseProgram(GLuint) {}
GLint glGetUniformLocation(GLuint, const GLchar*) {
    return 0;
}
void glGenBuffers(GLsizei, GLuint* buffers) {
    buffers[0] = 1;
}
void glBindBuffer(GLenum, GLuint) {}
void glEnableVertexAttribArray(GLuint) {}
void glBufferData(GLenum, GLsizeiptr size, const void* data, GLenum) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    bufferData.assign(bytes, bytes + size);
}
void glVertexAttribPointer(GLuint index, GLint size, GLenum, GLboolean, GLsizei stride,
                           const void* pointer) {
    ASSERT_LT(index, 2u);
    attributes[index] = {reinterpret_cast<size_t>(pointer), stride, size};
}
void glUniform1f(GLint, GLfloat value) {
    pointSizeUniform = value;
}
void glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    drawn.push_back({mode, {}});
    calls.push_back("draw");
    EXPECT_EQ(attributes[0].size, 4);
    EXPECT_EQ(attributes[1].size, 4);
    if (mode == GL_POINTS) pointSizes.push_back(pointSizeUniform);
    for (GLsizei i = first; i < first + count; i++) {
        const GLfloat* p = at(attributes[0], i);
        const GLfloat* c = at(attributes[1], i);
        drawn.back().vertices.push_back({p[0], p[1], p[2], p[3], c[0], c[1], c[2]});
    }
}
void glFlush() {
    calls.push_back("flush");
}
void glClear(GLbitfield) {
    calls.push_back("clear");
}
void glViewport(GLint, GLint, GLsizei, GLsizei) {
    calls.push_back("viewport");
}
void glutSwapBuffers() {
    calls.push_back("swap");
}
}

namespace {

class GlLayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        layerFlush();
        drawn.clear();
        calls.clear();
        modelview = projection = identity();
        useMatrices();
        layerViewport(0, 0, 640, 480);
        calls.clear();
        layerShadeModel(GL_FLAT);
        layerLineWidth(1);
        layerSetPixelRatio(1);
        layerPointSize(1);
        pointSizes.clear();
    }
};

// Vertex i at (i, 10 i, 0) in colour (i / 10, 0, 0), so that both tell which vertex it was.
void drawNumbered(GLenum mode, int count) {
    layerBegin(mode);
    for (int i = 0; i < count; i++) {
        layerColor3f(i / 10.0f, 0, 0);
        layerVertex3d(i, 10 * i, 0);
    }
    layerEnd();
}

// The same, drawn at once.
void drawNumberedAlone(GLenum mode, int count) {
    drawNumbered(mode, count);
    layerFlush();
}

struct Decomposition {
    const char* name;
    GLenum mode;
    int count;
    GLenum drawnAs;
    std::vector<int> vertices;  // by number, in the order drawn
    std::vector<int> colours;   // by number: the provoking vertex under GL_FLAT
};

class DecompositionTest : public GlLayerTest,
                          public ::testing::WithParamInterface<Decomposition> {};

TEST_P(DecompositionTest, FlatShadingTakesTheProvokingVertexColour) {
    const Decomposition& d = GetParam();
    drawNumberedAlone(d.mode, d.count);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].mode, d.drawnAs);
    ASSERT_EQ(drawn[0].vertices.size(), d.vertices.size());
    for (size_t i = 0; i < d.vertices.size(); i++) {
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_EQ(drawn[0].vertices[i].x, float(d.vertices[i]));
        EXPECT_EQ(drawn[0].vertices[i].y, float(10 * d.vertices[i]));
        EXPECT_EQ(drawn[0].vertices[i].w, 1.0f);
        EXPECT_EQ(drawn[0].vertices[i].r, d.colours[i] / 10.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryPrimitive, DecompositionTest,
    ::testing::Values(
        Decomposition{"Lines", GL_LINES, 5, GL_LINES, {0, 1, 2, 3}, {1, 1, 3, 3}},
        Decomposition{"LineStrip", GL_LINE_STRIP, 3, GL_LINES, {0, 1, 1, 2}, {1, 1, 2, 2}},
        Decomposition{"LineLoop",
                      GL_LINE_LOOP,
                      4,
                      GL_LINES,
                      {0, 1, 1, 2, 2, 3, 3, 0},
                      {1, 1, 2, 2, 3, 3, 0, 0}},
        Decomposition{"Triangles", GL_TRIANGLES, 4, GL_TRIANGLES, {0, 1, 2}, {2, 2, 2}},
        Decomposition{"TriangleStrip",
                      GL_TRIANGLE_STRIP,
                      4,
                      GL_TRIANGLES,
                      {0, 1, 2, 2, 1, 3},
                      {2, 2, 2, 3, 3, 3}},
        Decomposition{"TriangleFan",
                      GL_TRIANGLE_FAN,
                      4,
                      GL_TRIANGLES,
                      {0, 1, 2, 0, 2, 3},
                      {2, 2, 2, 3, 3, 3}},
        Decomposition{"Quads", GL_QUADS, 4, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}, {3, 3, 3, 3, 3, 3}},
        Decomposition{
            "QuadStrip", GL_QUAD_STRIP, 4, GL_TRIANGLES, {0, 1, 3, 0, 3, 2}, {3, 3, 3, 3, 3, 3}},
        Decomposition{
            "Polygon", GL_POLYGON, 4, GL_TRIANGLES, {0, 1, 2, 0, 2, 3}, {0, 0, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Decomposition>& info) { return info.param.name; });

void PrintTo(const Decomposition& d, std::ostream* os) {
    *os << d.name << " of " << d.count;
}

TEST_F(GlLayerTest, SmoothShadingKeepsEachVertexColourAndColoursCarryOver) {
    layerShadeModel(GL_SMOOTH);
    drawNumberedAlone(GL_QUADS, 4);
    ASSERT_EQ(drawn.size(), 1u);
    const std::vector<int> order = {0, 1, 2, 0, 2, 3};
    for (size_t i = 0; i < order.size(); i++) EXPECT_EQ(drawn[0].vertices[i].r, order[i] / 10.0f);
    // The last colour stays current for the next primitive, set outside begin and end.
    layerBegin(GL_LINES);
    layerVertex3f(0, 0, 0);
    layerColor3f(0, 1, 0);
    layerVertex3f(1, 0, 0);
    layerEnd();
    layerFlush();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].vertices[0].r, 0.3f);
    EXPECT_EQ(drawn[1].vertices[1].g, 1.0f);
}

TEST_F(GlLayerTest, VerticesOutsideBeginAndEndAreIgnored) {
    layerVertex3f(1, 2, 3);
    layerEnd();
    drawNumberedAlone(GL_LINES, 2);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].vertices.size(), 2u);
}

// Widths round to whole pixels: 1.4 is a thin line, 2 and 3 are widened.
TEST_F(GlLayerTest, WideLinesAreWidenedAcrossTheirMinorAxisInPixels) {
    const struct {
        float width;
        float x0, y0, x1, y1;
        double offsetX, offsetY;  // half the width, in device units
    } cases[] = {
        {1.4f, -0.5f, 0, 0.5f, 0, 0, 0},
        {2, -0.5f, 0.1f, 0.5f, -0.2f, 0, 2.0 / 480},  // more across than up: widened up
        {3, 0.1f, -0.5f, -0.2f, 0.5f, 3.0 / 640, 0},  // more up than across: widened across
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width));
        SetUp();
        layerLineWidth(c.width);
        layerBegin(GL_LINES);
        layerVertex3f(c.x0, c.y0, 0.25f);
        layerVertex3f(c.x1, c.y1, -0.5f);
        layerEnd();
        EXPECT_TRUE(drawn.empty()) << "nothing is drawn before the run ends";
        layerFlush();
        ASSERT_EQ(drawn.size(), 1u);
        if (c.offsetX == 0 && c.offsetY == 0) {
            EXPECT_EQ(drawn[0].mode, GL_LINES);
            continue;
        }
        EXPECT_EQ(drawn[0].mode, GL_TRIANGLES);
        const auto& v = drawn[0].vertices;
        ASSERT_EQ(v.size(), 6u);
        // Two triangles over the corners a - o, a + o, b + o, b - o, at the ends' depths.
        const float ox = float(c.offsetX), oy = float(c.offsetY);
        const float corners[6][3] = {{c.x0 - ox, c.y0 - oy, 0.25f}, {c.x0 + ox, c.y0 + oy, 0.25f},
                                     {c.x1 + ox, c.y1 + oy, -0.5f}, {c.x0 - ox, c.y0 - oy, 0.25f},
                                     {c.x1 + ox, c.y1 + oy, -0.5f}, {c.x1 - ox, c.y1 - oy, -0.5f}};
        for (int i = 0; i < 6; i++) {
            SCOPED_TRACE("corner " + std::to_string(i));
            // The corners are formed in double and stored as float.
            EXPECT_FLOAT_EQ(v[i].x, corners[i][0]);
            EXPECT_FLOAT_EQ(v[i].y, corners[i][1]);
            EXPECT_FLOAT_EQ(v[i].z, corners[i][2]);
            EXPECT_EQ(v[i].w, 1.0f);
        }
    }
}

// Widths are in CSS pixels: at a pixel ratio of 2 the box's 1-pixel edges are 2 device pixels wide
// and the axes' 3 are 6, as in the frame drawn at twice the size natively.
TEST_F(GlLayerTest, WidthsAreScaledByThePixelRatio) {
    const struct {
        double ratio;
        float width;
        double halfWidth;  // in device pixels; 0 for a thin line
    } cases[] = {{1, 1, 0}, {2, 1, 1}, {2, 3, 3}, {1.25, 1, 0}, {3, 2, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", width " + std::to_string(c.width));
        SetUp();
        layerSetPixelRatio(c.ratio);
        layerLineWidth(c.width);
        layerBegin(GL_LINES);
        layerVertex3f(-0.5f, 0, 0);
        layerVertex3f(0.5f, 0, 0);
        layerEnd();
        layerFlush();
        ASSERT_EQ(drawn.size(), 1u);
        if (c.halfWidth == 0) {
            EXPECT_EQ(drawn[0].mode, GL_LINES);
            continue;
        }
        ASSERT_EQ(drawn[0].mode, GL_TRIANGLES);
        EXPECT_FLOAT_EQ(drawn[0].vertices[1].y - drawn[0].vertices[0].y,
                        float(2 * c.halfWidth * 2 / 480));
    }
}

// Points keep their colour and come in runs of one size, in device pixels: the size times the
// ratio, rounded as widths are.
TEST_F(GlLayerTest, PointsAreDrawnAtTheirSizeTimesThePixelRatio) {
    layerSetPixelRatio(2);
    layerPointSize(4);
    layerColor3f(0, 1, 0);
    layerBegin(GL_POINTS);
    layerVertex3f(0.25f, 0, 0);
    layerVertex3f(0.5f, 0, 0);
    layerEnd();
    layerPointSize(4.2f);  // still 8 device pixels: the same run
    layerBegin(GL_POINTS);
    layerVertex3f(0.75f, 0, 0);
    layerEnd();
    layerPointSize(1);
    layerBegin(GL_POINTS);
    layerVertex3f(-0.5f, 0, 0);
    layerEnd();
    layerFlush();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].mode, GL_POINTS);
    ASSERT_EQ(drawn[0].vertices.size(), 3u);
    EXPECT_EQ(drawn[0].vertices[2].x, 0.75f);
    EXPECT_EQ(drawn[0].vertices[0].g, 1.0f);
    EXPECT_EQ(drawn[1].vertices.size(), 1u);
    EXPECT_EQ(pointSizes, (std::vector<float>{8, 2}));
}

// At a fractional ratio the size rounds to the nearest whole pixel, halves up, and never below 1.
TEST_F(GlLayerTest, PointSizesRoundToWholePixelsAtFractionalRatios) {
    const struct {
        double ratio;
        float size, pixels;
    } cases[] = {{1.625, 4, 7}, {1.3, 4, 5}, {1.375, 2, 3}, {1.4, 1, 1}, {0.5, 1, 1}, {2.75, 1, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE("ratio " + std::to_string(c.ratio) + ", size " + std::to_string(c.size));
        SetUp();
        layerSetPixelRatio(c.ratio);
        layerPointSize(c.size);
        layerBegin(GL_POINTS);
        layerVertex3f(0, 0, 0);
        layerEnd();
        layerFlush();
        EXPECT_EQ(pointSizes, std::vector<float>{c.pixels});
    }
}

// The top view's box has faces on its near and far planes; its wide edges stay, as GL keeps them.
TEST_F(GlLayerTest, WideLinesOnTheNearAndFarPlanesAreKept) {
    // glOrtho(-4, 4, -3, 3, -3, 3), with -1/3 rounded to float as GL stores it.
    projection = {0.25f, 0, 0, 0, 0, 1 / 3.0f, 0, 0, 0, 0, -1 / 3.0f, 0, 0, 0, 0, 1};
    useMatrices();
    layerLineWidth(2);
    for (const float z : {3.0f, -3.0f}) {
        layerBegin(GL_LINE_LOOP);
        layerVertex3f(-4, -3, z);
        layerVertex3f(4, -3, z);
        layerVertex3f(4, 3, z);
        layerVertex3f(-4, 3, z);
        layerEnd();
    }
    layerFlush();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 8 * 6u);
    for (const Vertex& v : drawn[0].vertices) EXPECT_EQ(std::fabs(v.z), 1.0f);
}

TEST_F(GlLayerTest, ANewViewportCountsFromTheNextRun) {
    layerLineWidth(2);
    drawNumbered(GL_LINES, 2);
    layerFlush();
    drawNumbered(GL_LINES, 2);
    layerViewport(0, 0, 64, 48);  // as after a reshape: what came before is drawn first
    drawNumbered(GL_LINES, 2);
    layerFlush();
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(calls, (std::vector<std::string>{"draw", "draw", "viewport", "draw"}));
    drawn.erase(drawn.begin());
    // From (0, 0) to (1, 10): more up than across, so widened across by 2 / width.
    EXPECT_FLOAT_EQ(drawn[0].vertices[1].x - drawn[0].vertices[0].x, 2 * 2.0f / 640);
    EXPECT_FLOAT_EQ(drawn[1].vertices[1].x - drawn[1].vertices[0].x, 2 * 2.0f / 64);
}

TEST_F(GlLayerTest, WideLinesAreCutAtTheNearPlane) {
    // A projection with w = -z (the eye looks down -z) and near plane z = -1.
    projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
    useMatrices();
    layerLineWidth(2);
    layerBegin(GL_LINES);
    layerVertex3f(0, 0, -3);
    layerVertex3f(0, 0, 1);  // behind the eye
    layerEnd();
    layerFlush();
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 6u);
    for (const Vertex& v : drawn[0].vertices) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
        EXPECT_GE(v.z, -1.0f - 1e-6f);
    }
    // Wholly behind the eye: nothing.
    drawn.clear();
    layerBegin(GL_LINES);
    layerVertex3f(0, 0, 1);
    layerVertex3f(1, 0, 2);
    layerEnd();
    layerFlush();
    EXPECT_TRUE(drawn.empty());
}

TEST_F(GlLayerTest, PerspectiveIsMultipliedOn) {
    layerMatrixMode(GL_PROJECTION);
    layerPerspective(90, 2, 1, 3);
    // cot(45 degrees) = 1; depth terms (3 + 1) / (3 - 1) and 2 * 1 * 3 / (3 - 1).
    const std::array<double, 16> expected = {0.5, 0, 0, 0, 0, 1, 0, 0, 0, 0, -2, -1, 0, 0, -3, 0};
    const std::array<float, 16> m = current(GL_PROJECTION_MATRIX);
    for (int i = 0; i < 16; i++) EXPECT_NEAR(m[i], expected[i], 1e-7) << i;
    layerPerspective(90, 2, 1, 1);  // no depth range: nothing
    EXPECT_EQ(current(GL_PROJECTION_MATRIX), m);
    EXPECT_EQ(current(GL_MODELVIEW_MATRIX), identity());
}

TEST_F(GlLayerTest, LookAtTurnsTheViewAndMovesTheEyeToTheOrigin) {
    // From +x towards the origin with z up: world +y is to the right, +z up, -x ahead; then the
    // eye moved to the origin.
    layerLookAt(1, 0, 0, 0, 0, 0, 0, 0, 1);
    const std::array<float, 16> expected = {0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 1};
    EXPECT_EQ(current(GL_MODELVIEW_MATRIX), expected);
}

// The stacks as GL keeps them: products stored as float, push and pop per mode, orthographic
// projections as glOrtho makes them, and no pop below the last matrix.
TEST_F(GlLayerTest, TheMatrixStacksActOnTheCurrentMode) {
    layerMatrixMode(GL_PROJECTION);
    layerOrtho(-4, 4, -3, 3, -3, 3);
    const std::array<float, 16> ortho = {
        0.25f, 0, 0, 0, 0, float(1 / 3.0), 0, 0, 0, 0, float(-1 / 3.0), 0, 0, 0, 0, 1};
    EXPECT_EQ(current(GL_PROJECTION_MATRIX), ortho);
    layerMatrixMode(GL_MODELVIEW);
    layerPushMatrix();
    layerTranslated(1, 2, 3);
    layerTranslated(0.1, 0, 0);
    std::array<float, 16> moved = identity();
    moved[12] = float(1 + double(float(0.1))), moved[13] = 2, moved[14] = 3;
    EXPECT_EQ(current(GL_MODELVIEW_MATRIX), moved);
    EXPECT_EQ(current(GL_PROJECTION_MATRIX), ortho);
    layerPopMatrix();
    EXPECT_EQ(current(GL_MODELVIEW_MATRIX), identity());
    layerPopMatrix();  // the last one stays
    EXPECT_EQ(current(GL_MODELVIEW_MATRIX), identity());
    layerMatrixMode(GL_PROJECTION);
    layerLoadIdentity();
    EXPECT_EQ(current(GL_PROJECTION_MATRIX), identity());
    // A vertex under both: the box's corner (4, 3, 3) lands on the corner of clip space.
    layerOrtho(-4, 4, -3, 3, -3, 3);
    layerBegin(GL_POINTS);
    layerVertex3f(4, 3, 3);
    layerEnd();
    layerFlush();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].x, 1);
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].y, 1);
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].z, -1);
}

TEST_F(GlLayerTest, SpheresLieOnTheirRadius) {
    layerSolidSphere(2, 16, 8);
    layerLineWidth(1);
    layerWireSphere(3, 16, 8);
    layerFlush();
    // The solid sphere's triangles, then every line of the wire sphere in one draw.
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].mode, GL_TRIANGLES);
    EXPECT_EQ(drawn[1].mode, GL_LINES);
    EXPECT_EQ(drawn[0].vertices.size(), 16u * 8 * 6);  // two triangles per patch
    for (size_t p = 0; p < drawn.size(); p++) {
        const float radius = p == 0 ? 2 : 3;
        for (const Vertex& v : drawn[p].vertices)
            EXPECT_NEAR(std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z), radius, 1e-5);
    }
    // Meridians of 8 segments from pole to pole, then 7 circles of 16.
    const auto& lines = drawn[1].vertices;
    ASSERT_EQ(lines.size(), 2u * 8 * 16 + 2u * 16 * 7);
    EXPECT_EQ(lines.front().z, 3.0f);
    EXPECT_EQ(lines[2 * 8 - 1].z, -3.0f);
}

// A frame of the viewer's shape: the box in thin lines, the axes wide, per ribbon segment two wide
// outlines and two fills, the marker's solid sphere and its wire sphere.
void drawFrameLikeTheViewer(int segments) {
    layerLineWidth(1);
    drawNumbered(GL_LINE_LOOP, 4);
    layerLineWidth(3);
    drawNumbered(GL_LINES, 6);
    layerLineWidth(2);
    for (int i = 0; i < segments; i++) {
        drawNumbered(GL_LINE_LOOP, 4);
        drawNumbered(GL_LINE_LOOP, 4);
        drawNumbered(GL_QUADS, 4);
        drawNumbered(GL_QUADS, 4);
    }
    layerSolidSphere(0.4, 16, 16);
    layerLineWidth(1);
    layerWireSphere(0.44, 16, 16);
    layerFinishFrame();
    layerSwapBuffers();
}

TEST_F(GlLayerTest, AFrameIsThreeDrawsInTheOrderOfItsPrimitives) {
    drawFrameLikeTheViewer(120);
    // Thin lines; then the axes, outlines, fills and the solid sphere, all triangles; then the
    // wire sphere's lines. The frame ends with its flush and swap, after the draws.
    ASSERT_EQ(drawn.size(), 3u);
    EXPECT_EQ(drawn[0].mode, GL_LINES);
    EXPECT_EQ(drawn[1].mode, GL_TRIANGLES);
    EXPECT_EQ(drawn[2].mode, GL_LINES);
    EXPECT_EQ(calls, (std::vector<std::string>{"draw", "draw", "draw", "flush", "swap"}));
    EXPECT_EQ(drawn[0].vertices.size(), 8u);
    // Per segment 2 outlines of 4 sides as 2 triangles each, and 2 quads as 2 triangles each.
    const size_t axes = 3 * 6, segment = 2 * 4 * 6 + 2 * 6, sphere = 16 * 16 * 6;
    ASSERT_EQ(drawn[1].vertices.size(), axes + 120 * segment + sphere);
    // Within the run each primitive keeps its place: the first segment's red outline (numbered
    // colours 0.1 to 0.3 and 0 for the closing side) comes before its fills.
    for (size_t s = 0; s < 120; s++) {
        const Vertex* at = &drawn[1].vertices[axes + s * segment];
        SCOPED_TRACE("segment " + std::to_string(s));
        // An outline's first side runs from vertex 0 to 1, more up than across, so widened
        // across: its y stays each end's own.
        EXPECT_EQ(at[0].y, 0.0f);
        EXPECT_EQ(at[2].y, 10.0f);
        EXPECT_NEAR(at[0].x, 0.0f, 1e-6 + 2.0 / 640);
        // The first fill follows both outlines: its first triangle is vertices 0, 1, 2.
        const Vertex* fill = at + 2 * 4 * 6;
        EXPECT_EQ(fill[0].x, 0.0f);
        EXPECT_EQ(fill[1].x, 1.0f);
        EXPECT_EQ(fill[2].x, 2.0f);
        EXPECT_EQ(fill[2].w, 1.0f);
    }
}

TEST_F(GlLayerTest, EachPrimitiveTakesTheMatricesCurrentAtItsEnd) {
    // Two quads in one run, the second under a modelview that moves it by (1, 2, 3) and a
    // projection that halves x; both drawn together, each as its own matrices placed it.
    drawNumbered(GL_QUADS, 4);
    modelview = identity();
    modelview[12] = 1, modelview[13] = 2, modelview[14] = 3;
    projection = identity();
    projection[0] = 0.5f;
    useMatrices();
    drawNumbered(GL_QUADS, 4);
    layerFlush();
    ASSERT_EQ(drawn.size(), 1u);
    const auto& v = drawn[0].vertices;
    ASSERT_EQ(v.size(), 12u);
    // The first triangle of each: vertices 0, 1, 2 at (i, 10 i, 0).
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(v[i].x, float(i));
        EXPECT_EQ(v[6 + i].x, 0.5f * (i + 1));
        EXPECT_EQ(v[6 + i].y, 10.0f * i + 2);
        EXPECT_EQ(v[6 + i].z, 3.0f);
        EXPECT_EQ(v[6 + i].w, 1.0f);
    }
    // Perspective: w is carried, not divided, so that WebGL clips as GL does.
    modelview = identity();
    projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, -1, 0, 0, -2, 0};
    useMatrices();
    layerBegin(GL_TRIANGLES);
    layerVertex3f(1, 1, -4);
    layerVertex3f(2, 1, -4);
    layerVertex3f(1, 2, -4);
    layerEnd();
    layerFlush();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[1].vertices[0].w, 4.0f);
    EXPECT_EQ(drawn[1].vertices[0].z, 2.0f);
}

TEST_F(GlLayerTest, ClearFlushAndSwapDrawWhatWasGatheredFirst) {
    drawNumbered(GL_QUADS, 4);
    layerClear(GL_COLOR_BUFFER_BIT);
    drawNumbered(GL_LINES, 2);
    layerFinishFrame();
    drawNumbered(GL_LINES, 2);
    layerSwapBuffers();
    layerFinishFrame();  // nothing left: no empty draw
    EXPECT_EQ(calls, (std::vector<std::string>{"draw", "clear", "draw", "flush", "draw", "swap",
                                               "flush"}));
}

}  // namespace
