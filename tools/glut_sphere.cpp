// SPDX-License-Identifier: MIT
// glutSolidSphere and glutWireSphere, vertex for vertex and call for call as freeglut 3 draws
// them with the fixed-function pipeline, so that the marker's pixels are the window's: the
// same float arithmetic (the angles in float, their sine and cosine in double), the same index
// order and the same draw calls.
#include <GL/glut.h>

#include <math.h>

#include <cstdlib>
#include <vector>

namespace {

/// sin and cos at n steps around the circle (half of it where half), plus the closing entry;
/// a negative n runs the other way.
void circleTable(std::vector<GLfloat>& sint, std::vector<GLfloat>& cost, int n, bool half) {
    const int size = std::abs(n);
    const GLfloat angle = (half ? 1 : 2) * GLfloat(M_PI) / GLfloat(n == 0 ? 1 : n);
    sint.assign(size_t(size) + 1, 0);
    cost.assign(size_t(size) + 1, 0);
    sint[0] = 0;
    cost[0] = 1;
    for (int i = 1; i < size; i++) {
        // C's sin and cos of the float product, promoted: not sinf and cosf.
        sint[i] = GLfloat(::sin(double(angle * GLfloat(i))));
        cost[i] = GLfloat(::cos(double(angle * GLfloat(i))));
    }
    if (half) {
        sint[size] = 0;
        cost[size] = -1;
    } else {
        sint[size] = sint[0];
        cost[size] = cost[0];
    }
}

struct Sphere {
    std::vector<GLfloat> vertices, normals;
    int count = 0;
};

Sphere generate(GLfloat radius, int slices, int stacks) {
    Sphere s;
    if (slices == 0 || stacks < 2) return s;
    s.count = slices * (stacks - 1) + 2;
    std::vector<GLfloat> sint1, cost1, sint2, cost2;
    circleTable(sint1, cost1, -slices, false);
    circleTable(sint2, cost2, stacks, true);
    s.vertices.reserve(size_t(s.count) * 3);
    s.normals.reserve(size_t(s.count) * 3);
    const auto add = [&](GLfloat x, GLfloat y, GLfloat z) {
        s.vertices.insert(s.vertices.end(), {x * radius, y * radius, z * radius});
        s.normals.insert(s.normals.end(), {x, y, z});
    };
    s.vertices.insert(s.vertices.end(), {0, 0, radius});
    s.normals.insert(s.normals.end(), {0, 0, 1});
    for (int i = 1; i < stacks; i++)
        for (int j = 0; j < slices; j++) add(cost1[j] * sint2[i], sint1[j] * sint2[i], cost2[i]);
    s.vertices.insert(s.vertices.end(), {0, 0, -radius});
    s.normals.insert(s.normals.end(), {0, 0, -1});
    return s;
}

void bindArrays(const Sphere& s) {
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_NORMAL_ARRAY);
    glVertexPointer(3, GL_FLOAT, 0, s.vertices.data());
    glNormalPointer(GL_FLOAT, 0, s.normals.data());
}

void unbindArrays() {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
}

}  // namespace

extern "C" void glutSolidSphere(double radius, GLint slices, GLint stacks) {
    const Sphere s = generate(GLfloat(radius), slices, stacks);
    if (s.count == 0) return;
    // One triangle strip a stack, each closed by repeating its first pair.
    std::vector<GLushort> strip;
    strip.reserve(size_t(slices + 1) * 2 * size_t(stacks));
    const auto pair = [&](int a, int b) { strip.insert(strip.end(), {GLushort(a), GLushort(b)}); };
    for (int j = 0; j < slices; j++) pair(j + 1, 0);
    pair(1, 0);
    for (int i = 0; i < stacks - 2; i++) {
        const int offset = 1 + i * slices;
        for (int j = 0; j < slices; j++) pair(offset + j + slices, offset + j);
        pair(offset + slices, offset);
    }
    const int offset = 1 + (stacks - 2) * slices;
    for (int j = 0; j < slices; j++) pair(s.count - 1, offset + j);
    pair(s.count - 1, offset);

    bindArrays(s);
    const int perStrip = (slices + 1) * 2;
    for (int i = 0; i < stacks; i++)
        glDrawElements(GL_TRIANGLE_STRIP, perStrip, GL_UNSIGNED_SHORT,
                       &strip[size_t(i) * perStrip]);
    unbindArrays();
}

extern "C" void glutWireSphere(double radius, GLint slices, GLint stacks) {
    const Sphere s = generate(GLfloat(radius), slices, stacks);
    if (s.count == 0) return;
    // A line strip from pole to pole along each slice, then a loop around each stack.
    std::vector<GLushort> sliceIndices, stackIndices;
    for (int i = 0; i < stacks - 1; i++)
        for (int j = 0; j < slices; j++) stackIndices.push_back(GLushort(1 + i * slices + j));
    for (int i = 0; i < slices; i++) {
        sliceIndices.push_back(0);
        for (int j = 0; j < stacks - 1; j++) sliceIndices.push_back(GLushort(1 + i + j * slices));
        sliceIndices.push_back(GLushort(s.count - 1));
    }

    bindArrays(s);
    for (int i = 0; i < slices; i++)
        glDrawElements(GL_LINE_STRIP, stacks + 1, GL_UNSIGNED_SHORT,
                       &sliceIndices[size_t(i) * (stacks + 1)]);
    for (int i = 0; i < stacks - 1; i++)
        glDrawElements(GL_LINE_LOOP, slices, GL_UNSIGNED_SHORT, &stackIndices[size_t(i) * slices]);
    unbindArrays();
}
