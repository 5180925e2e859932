// SPDX-License-Identifier: MIT
// The GL and GLUT calls of one ribbon, swallowed: each folds its arguments into a sum, in its
// own translation unit, so the caller's work cannot be optimized away and no driver runs.
#include <GL/glut.h>

double glSink = 0;

void glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    glSink += r + g + b;
}
void glLineWidth(GLfloat width) {
    glSink += width;
}
void glBegin(GLenum mode) {
    glSink += mode;
}
void glEnd() {
    glSink += 1;
}
void glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    glSink += x + y + z;
}
void glMatrixMode(GLenum mode) {
    glSink += mode;
}
void glPushMatrix() {
    glSink += 1;
}
void glPopMatrix() {
    glSink += 1;
}
void glTranslated(GLdouble x, GLdouble y, GLdouble z) {
    glSink += x + y + z;
}
void glutSolidSphere(double radius, GLint slices, GLint stacks) {
    glSink += radius + slices + stacks;
}
void glutWireSphere(double radius, GLint slices, GLint stacks) {
    glSink += radius + slices + stacks;
}
