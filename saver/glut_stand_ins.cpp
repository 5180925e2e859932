// SPDX-License-Identifier: MIT
#include "glut_stand_ins.h"

#include "surface.h"

#include <GL/glut.h>

#include <cmath>

namespace {

float lineScale = 1;

// GLU's sphere takes the same 16 by 16 lattice of points as GLUT's, its quadrilaterals are
// planar, and its wire form draws the same inner circles of latitude and the same meridians: on
// Mesa the two give the same pixels.
void sphere(double radius, int slices, int stacks, GLenum style) {
    GLUquadric* q = gluNewQuadric();
    if (!q) return;
    gluQuadricDrawStyle(q, style);
    gluQuadricNormals(q, GLU_NONE);
    gluSphere(q, radius, slices, stacks);
    gluDeleteQuadric(q);
}

}  // namespace

void scaleLineWidths(float factor) {
    lineScale = factor;
}

float lineScaleFor(double dotsPerInch) {
    const double ratio = std::round(dotsPerInch / 96);
    return ratio >= 1 ? static_cast<float>(ratio) : 1.0f;
}

extern "C" {

void __real_glLineWidth(GLfloat width);

void __wrap_glLineWidth(GLfloat width) {
    __real_glLineWidth(width * lineScale);
}

void glutSwapBuffers() {
    showFrame();
}

void glutSolidSphere(double radius, GLint slices, GLint stacks) {
    sphere(radius, slices, stacks, GLU_FILL);
}

void glutWireSphere(double radius, GLint slices, GLint stacks) {
    sphere(radius, slices, stacks, GLU_LINE);
}

}  // extern "C"
