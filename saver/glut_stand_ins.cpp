// SPDX-License-Identifier: MIT
#include "glut_stand_ins.h"

#include "fps_text.h"
#include "look.h"
#include "surface.h"

#include <GL/glut.h>

namespace {

float lineScale = 1;
bool dark = false;
std::string shownText;
int textScale = 2;
bool textDark = true;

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

// Over the frame, in window pixels; every GL state it changes is restored. Colours go by bytes,
// past the dark look's colours.
void drawText() {
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_TRANSFORM_BIT);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, viewport[2], 0, viewport[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const int s = textScale;
    const PanelSize panel = panelSize(shownText);
    const int left = kCornerMargin * s, bottom = kCornerMargin * s;
    const int top = bottom + panel.height * s;
    const GLubyte back = textDark ? 0 : 255, ink = textDark ? 255 : 0;
    glColor3ub(back, back, back);
    glRecti(left, bottom, left + panel.width * s, top);
    glColor3ub(ink, ink, ink);
    glBegin(GL_QUADS);
    int line = 0, column = 0;
    for (const char c : shownText) {
        if (c == '\n') {
            line++;
            column = 0;
            continue;
        }
        for (int y = 0; y < kGlyphHeight; y++)
            for (int x = 0; x < kGlyphWidth; x++) {
                if (!glyphPixel(c, x, y)) continue;
                const int px = left + (kPanelMargin + column * kAdvance + x) * s;
                const int py = top - (kPanelMargin + line * kLineHeight + y) * s;
                glVertex2i(px, py - s);
                glVertex2i(px + s, py - s);
                glVertex2i(px + s, py);
                glVertex2i(px, py);
            }
        column++;
    }
    glEnd();

    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glPopAttrib();
}

}  // namespace

void scaleLineWidths(float factor) {
    lineScale = factor;
}

void useDarkLook(bool on) {
    dark = on;
}

void showText(const std::string& text, int scale, bool dark) {
    shownText = text;
    textScale = scale;
    textDark = dark;
}

extern "C" {

void __real_glLineWidth(GLfloat width);
void __real_glColor3f(GLfloat r, GLfloat g, GLfloat b);
void __real_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a);

void __wrap_glLineWidth(GLfloat width) {
    __real_glLineWidth(width * lineScale);
}

void __wrap_glColor3f(GLfloat r, GLfloat g, GLfloat b) {
    const Rgb c = dark ? darkColour({r, g, b}) : Rgb{r, g, b};
    __real_glColor3f(c.r, c.g, c.b);
}

void __wrap_glClearColor(GLfloat r, GLfloat g, GLfloat b, GLfloat a) {
    const Rgb c = dark ? darkColour({r, g, b}) : Rgb{r, g, b};
    __real_glClearColor(c.r, c.g, c.b, a);
}

void glutSwapBuffers() {
    if (!shownText.empty()) drawText();
    showFrame();
}

void glutSolidSphere(double radius, GLint slices, GLint stacks) {
    sphere(radius, slices, stacks, GLU_FILL);
}

void glutWireSphere(double radius, GLint slices, GLint stacks) {
    sphere(radius, slices, stacks, GLU_LINE);
}

}  // extern "C"
