// SPDX-License-Identifier: MIT
// The GL layer of the web build. Every primitive is buffered with the colour current at each
// vertex, taken apart into independent triangles or lines with one colour per vertex and carried to
// clip space with the matrices current at its end, which the layer keeps. The frame's primitives
// then go to WebGL in a few draws of one buffer and one shader, one per run of triangles, lines or
// points in the order they came: primitives that share vertices at equal depth keep their order,
// which decides who wins under GL_LESS.
#define ORBITREL_GL_LAYER_IMPLEMENTATION
#include "gl_layer.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace {

struct Vertex {
    GLfloat x, y, z;
    GLfloat r, g, b;
};

// As the shader reads it from the buffer: position in clip space, then colour.
struct ClipVertex {
    GLfloat x, y, z, w;
    GLfloat r, g, b, a;
};

GLenum primitive = GL_POINTS;
bool buffering = false;
GLfloat red = 1, green = 1, blue = 1;
GLfloat lineWidth = 1;
GLfloat pointSize = 1;
double pixelRatio = 1;
GLenum shadeModel = GL_SMOOTH;
GLenum matrixMode = GL_MODELVIEW;
std::vector<Vertex> vertices;   // of the primitive being buffered
std::vector<Vertex> triangles;  // three per triangle, coloured for the shade model
std::vector<Vertex> lines;      // two per segment, coloured likewise
std::vector<Vertex> points;
std::vector<ClipVertex> batch;  // the draw being gathered
GLenum batchMode = GL_TRIANGLES;
GLfloat batchPointSize = 1;  // in device pixels, for a run of points
void (*clearHook)() = nullptr;
GLint viewport[4] = {0, 0, 640, 480};

using Matrix = std::array<GLfloat, 16>;
constexpr Matrix kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
std::vector<Matrix> modelviewStack(1, kIdentity), projectionStack(1, kIdentity);

std::vector<Matrix>& stack() {
    return matrixMode == GL_PROJECTION ? projectionStack : modelviewStack;
}

// The shader, the buffer and where the shader's inputs are.
GLuint program = 0, buffer = 0;
GLint pointSizeAt = -1;

Vertex shaded(const Vertex& v, const Vertex& provoking) {
    if (shadeModel != GL_FLAT) return v;
    return {v.x, v.y, v.z, provoking.r, provoking.g, provoking.b};
}

void addTriangle(const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& provoking) {
    triangles.push_back(shaded(a, provoking));
    triangles.push_back(shaded(b, provoking));
    triangles.push_back(shaded(c, provoking));
}

void addLine(const Vertex& a, const Vertex& b, const Vertex& provoking) {
    lines.push_back(shaded(a, provoking));
    lines.push_back(shaded(b, provoking));
}

// The decomposition of each primitive, with GL 1.x's choice of provoking vertex for flat shading:
// the last vertex of each line, triangle and quad, and the first of a polygon.
void decompose(GLenum mode, const std::vector<Vertex>& v) {
    const size_t n = v.size();
    switch (mode) {
        case GL_LINES:
            for (size_t i = 0; i + 1 < n; i += 2) addLine(v[i], v[i + 1], v[i + 1]);
            break;
        case GL_LINE_STRIP:
        case GL_LINE_LOOP:
            for (size_t i = 0; i + 1 < n; i++) addLine(v[i], v[i + 1], v[i + 1]);
            if (mode == GL_LINE_LOOP && n >= 2) addLine(v[n - 1], v[0], v[0]);
            break;
        case GL_TRIANGLES:
            for (size_t i = 0; i + 2 < n; i += 3) addTriangle(v[i], v[i + 1], v[i + 2], v[i + 2]);
            break;
        case GL_TRIANGLE_STRIP:
            for (size_t i = 0; i + 2 < n; i++) {
                if (i % 2 == 0)
                    addTriangle(v[i], v[i + 1], v[i + 2], v[i + 2]);
                else
                    addTriangle(v[i + 1], v[i], v[i + 2], v[i + 2]);
            }
            break;
        case GL_TRIANGLE_FAN:
            for (size_t i = 1; i + 1 < n; i++) addTriangle(v[0], v[i], v[i + 1], v[i + 1]);
            break;
        case GL_QUADS:
            for (size_t i = 0; i + 3 < n; i += 4) {
                addTriangle(v[i], v[i + 1], v[i + 2], v[i + 3]);
                addTriangle(v[i], v[i + 2], v[i + 3], v[i + 3]);
            }
            break;
        case GL_QUAD_STRIP:
            for (size_t i = 0; i + 3 < n; i += 2) {
                addTriangle(v[i], v[i + 1], v[i + 3], v[i + 3]);
                addTriangle(v[i], v[i + 3], v[i + 2], v[i + 3]);
            }
            break;
        case GL_POLYGON:
            for (size_t i = 1; i + 1 < n; i++) addTriangle(v[0], v[i], v[i + 1], v[0]);
            break;
        case GL_POINTS:
            points.insert(points.end(), v.begin(), v.end());
            break;
        default:
            break;
    }
}

// Starts a run of triangles, lines or points, drawing the run before it if it was of another kind.
void into(GLenum mode) {
    if (mode != batchMode) layerFlush();
    batchMode = mode;
}

struct Clip {
    double x, y, z, w;
};

Clip transform(const double m[16], const Vertex& v) {
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12],
            m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13],
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14],
            m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15]};
}

Clip mix(const Clip& a, const Clip& b, double s) {
    return {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z),
            a.w + s * (b.w - a.w)};
}

// The current modelview and projection matrices multiplied, column by column, in double.
void currentTransform(double mvp[16]) {
    const Matrix& modelview = modelviewStack.back();
    const Matrix& projection = projectionStack.back();
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += double(projection[k * 4 + r]) * modelview[c * 4 + k];
            mvp[c * 4 + r] = sum;
        }
}

// Positions come in clip space and colours per vertex; points take the run's size.
const char* const kVertexShader =
    "attribute vec4 position;\n"
    "attribute vec4 colour;\n"
    "uniform float pointSize;\n"
    "varying vec4 shade;\n"
    "void main() {\n"
    "    gl_Position = position;\n"
    "    gl_PointSize = pointSize;\n"
    "    shade = colour;\n"
    "}\n";
const char* const kFragmentShader =
    "precision mediump float;\n"
    "varying vec4 shade;\n"
    "void main() {\n"
    "    gl_FragColor = shade;\n"
    "}\n";

GLuint compiled(GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    return shader;
}

// Made at the first draw, when the context exists; the shader stays in use, as nothing else draws.
void prepare() {
    if (program) return;
    program = glCreateProgram();
    glAttachShader(program, compiled(GL_VERTEX_SHADER, kVertexShader));
    glAttachShader(program, compiled(GL_FRAGMENT_SHADER, kFragmentShader));
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "colour");
    glLinkProgram(program);
    glUseProgram(program);
    pointSizeAt = glGetUniformLocation(program, "pointSize");
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
}

// The product m * n, formed in double and stored as float, into the current matrix.
void multiply(const double n[16]) {
    Matrix& m = stack().back();
    Matrix product;
    for (int c = 0; c < 4; c++)
        for (int r = 0; r < 4; r++) {
            double sum = 0;
            for (int k = 0; k < 4; k++) sum += double(m[k * 4 + r]) * double(GLfloat(n[c * 4 + k]));
            product[c * 4 + r] = GLfloat(sum);
        }
    m = product;
}

void addClip(const double mvp[16], const std::vector<Vertex>& list) {
    for (const Vertex& v : list) {
        const Clip c = transform(mvp, v);
        batch.push_back({GLfloat(c.x), GLfloat(c.y), GLfloat(c.z), GLfloat(c.w), v.r, v.g, v.b, 1});
    }
}

// A vertex on the near plane (the top view's box has a face on it) may come out of the products a
// rounding step in front of it; GL keeps such a vertex, so the cut keeps it too. distance is the
// vertex's clip z measured from the plane, w its clip w.
double onPlane(double distance, double w) {
    return distance < 0 && distance > -1e-6 * std::fabs(w) ? 0 : distance;
}

// Lines wider than one pixel, as GL 1.x rasterizes them without antialiasing: each segment is
// widened by the width along the minor axis of its direction on screen (vertically for a line
// that runs more across than up). The quads are computed in normalized device coordinates; their
// depth is interpolated across the screen as a line's is.
void addWideLines(const double mvp[16], int width) {
    for (size_t i = 0; i + 1 < lines.size(); i += 2) {
        const Vertex& va = lines[i];
        const Vertex& vb = lines[i + 1];
        Clip a = transform(mvp, va), b = transform(mvp, vb);
        // Cut at the near plane first, so that no end has w <= 0 when divided.
        const double da = onPlane(a.z + a.w, a.w), db = onPlane(b.z + b.w, b.w);
        if (da < 0 && db < 0) continue;
        if (da < 0) a = mix(a, b, da / (da - db));
        if (db < 0) b = mix(b, a, db / (db - da));
        const double ax = a.x / a.w, ay = a.y / a.w, az = a.z / a.w;
        const double bx = b.x / b.w, by = b.y / b.w, bz = b.z / b.w;
        const double dx = (bx - ax) * viewport[2], dy = (by - ay) * viewport[3];
        // Half the width in pixels is width / size in device units, whose span is 2.
        double ox = 0, oy = 0;
        if (std::fabs(dx) >= std::fabs(dy))
            oy = double(width) / viewport[3];
        else
            ox = double(width) / viewport[2];
        const auto corner = [](double x, double y, double z, const Vertex& colour) {
            return ClipVertex{GLfloat(x), GLfloat(y), GLfloat(z), 1,
                              colour.r,   colour.g,   colour.b,   1};
        };
        const ClipVertex a0 = corner(ax - ox, ay - oy, az, va),
                         a1 = corner(ax + ox, ay + oy, az, va);
        const ClipVertex b0 = corner(bx - ox, by - oy, bz, vb),
                         b1 = corner(bx + ox, by + oy, bz, vb);
        batch.insert(batch.end(), {a0, a1, b1, a0, b1, b0});
    }
}

void normalize(double v[3]) {
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0) return;
    for (int i = 0; i < 3; i++) v[i] /= length;
}

void cross(const double a[3], const double b[3], double out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Point of the sphere at stack j (0 at +z) and slice i.
void sphereVertex(double radius, int i, int slices, int j, int stacks) {
    const double pi = std::acos(-1.0);
    const double polar = pi * j / stacks, azimuth = 2 * pi * i / slices;
    layerVertex3d(radius * std::sin(polar) * std::cos(azimuth),
                  radius * std::sin(polar) * std::sin(azimuth), radius * std::cos(polar));
}

}  // namespace

extern "C" {

void layerBegin(GLenum mode) {
    primitive = mode;
    buffering = true;
    vertices.clear();
}

void layerEnd(void) {
    if (!buffering) return;
    buffering = false;
    triangles.clear();
    lines.clear();
    points.clear();
    decompose(primitive, vertices);
    if (triangles.empty() && lines.empty() && points.empty()) return;
    double mvp[16];
    currentTransform(mvp);
    if (!points.empty()) {
        // Non-antialiased sizes round to whole pixels, at least one, as widths do.
        const double scaled = pointSize * pixelRatio;
        const GLfloat size = scaled < 1.5 ? 1 : GLfloat(std::lround(scaled));
        if (batchMode == GL_POINTS && size != batchPointSize) layerFlush();
        into(GL_POINTS);
        batchPointSize = size;
        addClip(mvp, points);
    }
    if (!triangles.empty()) {
        into(GL_TRIANGLES);
        addClip(mvp, triangles);
    }
    if (lines.empty()) return;
    // Non-antialiased widths round to whole pixels, at least one.
    const double scaled = lineWidth * pixelRatio;
    const int width = scaled < 1.5 ? 1 : static_cast<int>(std::lround(scaled));
    into(width == 1 ? GL_LINES : GL_TRIANGLES);
    if (width == 1)
        addClip(mvp, lines);
    else
        addWideLines(mvp, width);
}

// The gathered run, in clip space, in one draw from the buffer.
void layerFlush(void) {
    if (batch.empty()) return;
    prepare();
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(batch.size() * sizeof(ClipVertex)),
                 batch.data(), GL_STREAM_DRAW);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, sizeof(ClipVertex), nullptr);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ClipVertex),
                          reinterpret_cast<const void*>(offsetof(ClipVertex, r)));
    glUniform1f(pointSizeAt, batchMode == GL_POINTS ? batchPointSize : 1);
    glDrawArrays(batchMode, 0, static_cast<GLsizei>(batch.size()));
    batch.clear();
}

void layerFinishFrame(void) {
    layerFlush();
    glFlush();
}

void layerSwapBuffers(void) {
    layerFlush();
    glutSwapBuffers();
}

void layerSetClearHook(void (*hook)(void)) {
    clearHook = hook;
}

void layerClear(GLbitfield mask) {
    layerFlush();
    glClear(mask);
    if (clearHook) clearHook();
}

void layerVertex3f(GLfloat x, GLfloat y, GLfloat z) {
    if (buffering) vertices.push_back({x, y, z, red, green, blue});
}

void layerVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    layerVertex3f(GLfloat(x), GLfloat(y), GLfloat(z));
}

void layerColor3f(GLfloat r, GLfloat g, GLfloat b) {
    red = r;
    green = g;
    blue = b;
}

void layerLineWidth(GLfloat width) {
    if (width > 0) lineWidth = width;
}

void layerShadeModel(GLenum mode) {
    if (mode == GL_FLAT || mode == GL_SMOOTH) shadeModel = mode;
}

void layerMatrixMode(GLenum mode) {
    if (mode == GL_MODELVIEW || mode == GL_PROJECTION) matrixMode = mode;
}

void layerLoadIdentity(void) {
    stack().back() = kIdentity;
}

void layerLoadMatrixf(const GLfloat* m) {
    for (int i = 0; i < 16; i++) stack().back()[i] = m[i];
}

void layerMultMatrixd(const GLdouble* m) {
    multiply(m);
}

void layerPushMatrix(void) {
    std::vector<Matrix>& s = stack();
    if (s.size() < (matrixMode == GL_PROJECTION ? 4u : 32u)) s.push_back(s.back());
}

void layerPopMatrix(void) {
    if (stack().size() > 1) stack().pop_back();
}

void layerTranslated(GLdouble x, GLdouble y, GLdouble z) {
    const GLdouble m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
    multiply(m);
}

void layerOrtho(GLdouble left, GLdouble right, GLdouble bottom, GLdouble top, GLdouble zNear,
                GLdouble zFar) {
    if (left == right || bottom == top || zNear == zFar) return;
    const GLdouble m[16] = {2 / (right - left),
                            0,
                            0,
                            0,
                            0,
                            2 / (top - bottom),
                            0,
                            0,
                            0,
                            0,
                            -2 / (zFar - zNear),
                            0,
                            -(right + left) / (right - left),
                            -(top + bottom) / (top - bottom),
                            -(zFar + zNear) / (zFar - zNear),
                            1};
    multiply(m);
}

void layerGetMatrix(GLenum name, GLfloat* out) {
    const Matrix& m = name == GL_PROJECTION_MATRIX ? projectionStack.back() : modelviewStack.back();
    for (int i = 0; i < 16; i++) out[i] = m[i];
}

void layerViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    layerFlush();
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
    glViewport(x, y, width, height);
}

void layerPointSize(GLfloat size) {
    if (size > 0) pointSize = size;
}

void layerSetPixelRatio(double ratio) {
    if (ratio > 0) pixelRatio = ratio;
}

void layerPerspective(GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar) {
    const double half = fovy / 2 * std::acos(-1.0) / 180;
    const double depth = zFar - zNear, sine = std::sin(half);
    if (depth == 0 || sine == 0 || aspect == 0) return;
    const double f = std::cos(half) / sine;
    const GLdouble m[16] = {f / aspect,
                            0,
                            0,
                            0,
                            0,
                            f,
                            0,
                            0,
                            0,
                            0,
                            -(zFar + zNear) / depth,
                            -1,
                            0,
                            0,
                            -2 * zNear * zFar / depth,
                            0};
    multiply(m);
}

void layerLookAt(GLdouble eyeX, GLdouble eyeY, GLdouble eyeZ, GLdouble centerX, GLdouble centerY,
                 GLdouble centerZ, GLdouble upX, GLdouble upY, GLdouble upZ) {
    double forward[3] = {centerX - eyeX, centerY - eyeY, centerZ - eyeZ};
    const double up[3] = {upX, upY, upZ};
    normalize(forward);
    double side[3], trueUp[3];
    cross(forward, up, side);
    normalize(side);
    cross(side, forward, trueUp);
    // Rows side, up and -forward, stored column by column.
    const GLdouble m[16] = {side[0], trueUp[0], -forward[0], 0, side[1], trueUp[1], -forward[1], 0,
                            side[2], trueUp[2], -forward[2], 0, 0,       0,         0,           1};
    multiply(m);
    layerTranslated(-eyeX, -eyeY, -eyeZ);
}

void layerSolidSphere(GLdouble radius, GLint slices, GLint stacks) {
    layerBegin(GL_QUADS);
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            sphereVertex(radius, i, slices, j, stacks);
            sphereVertex(radius, i, slices, j + 1, stacks);
            sphereVertex(radius, i + 1, slices, j + 1, stacks);
            sphereVertex(radius, i + 1, slices, j, stacks);
        }
    layerEnd();
}

// Meridians from pole to pole and the circles of latitude between the poles.
void layerWireSphere(GLdouble radius, GLint slices, GLint stacks) {
    for (int i = 0; i < slices; i++) {
        layerBegin(GL_LINE_STRIP);
        for (int j = 0; j <= stacks; j++) sphereVertex(radius, i, slices, j, stacks);
        layerEnd();
    }
    for (int j = 1; j < stacks; j++) {
        layerBegin(GL_LINE_LOOP);
        for (int i = 0; i < slices; i++) sphereVertex(radius, i, slices, j, stacks);
        layerEnd();
    }
}

}  // extern "C"
