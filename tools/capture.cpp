// SPDX-License-Identifier: MIT
#include "capture.h"

#include <GL/glut.h>
#include <gl2ps.h>

#include <cstring>

extern "C" {
void __real_glLineWidth(GLfloat width);
void __real_glPointSize(GLfloat size);
}

namespace {

int captureWidth = 0, captureHeight = 0;
std::function<void(Picture&)> captureSink;
Picture picture;
std::vector<unsigned char> bottomUp;  // kept from frame to frame, as the sink keeps pictures
GLfloat lineScale = 1;
bool passingLineWidths = false;
bool readingCoverage = false;

}  // namespace

void captureFrames(int width, int height, std::function<void(Picture&)> sink) {
    captureWidth = width;
    captureHeight = height;
    captureSink = std::move(sink);
}

void captureCoverage(bool on) {
    readingCoverage = on;
}

void scaleLines(int factor) {
    lineScale = GLfloat(factor);
}

void passLineWidths(bool on) {
    passingLineWidths = on;
}

void setLineWidthUnscaled(float width) {
    __real_glLineWidth(width);
    gl2psLineWidth(width);
}

// Reading back through pixel buffer objects, two of them by turns so that one frame's pixels
// are fetched while the next is drawn, measured no faster with Mesa's llvmpipe: the wait is
// for the frame's rasterization, which the read-back starts either way.
// The viewer's swap, with no window to show the frame in: the frame is captured, or dropped.
extern "C" void glutSwapBuffers() {
    if (!captureSink) return;
    picture.width = captureWidth;
    picture.height = captureHeight;
    const size_t row = size_t(captureWidth) * 3;
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read into a buffer of its own, warm from the last frame, then copied: GL's conversion
    // writes a few bytes at a time, and into the picture's buffer, last read by the writer's
    // thread, it took half as long again (294 frames at 1280x960).
    bottomUp.resize(row * captureHeight);
    glReadPixels(0, 0, captureWidth, captureHeight, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    picture.rgb.resize(bottomUp.size());
    for (int y = 0; y < captureHeight; y++)
        std::memcpy(&picture.rgb[y * row], &bottomUp[(captureHeight - 1 - y) * row], row);
    picture.alpha.clear();
    if (readingCoverage) {
        // The window's clear colour has no alpha of its own; the depth buffer tells the
        // background apart: nothing drawn keeps the cleared depth 1, anything drawn passed
        // the test "less than 1".
        std::vector<GLfloat> depth(size_t(captureWidth) * captureHeight);
        glReadPixels(0, 0, captureWidth, captureHeight, GL_DEPTH_COMPONENT, GL_FLOAT, depth.data());
        picture.alpha.resize(depth.size());
        for (int y = 0; y < captureHeight; y++)
            for (int x = 0; x < captureWidth; x++)
                picture.alpha[size_t(y) * captureWidth + x] =
                    depth[size_t(captureHeight - 1 - y) * captureWidth + x] < 1 ? 255 : 0;
    }
    captureSink(picture);
}

// GL's feedback holds no line widths, only tokens passed through beside the lines.
extern "C" void __wrap_glLineWidth(GLfloat width) {
    __real_glLineWidth(width * lineScale);
    if (passingLineWidths) glPassThrough(width * lineScale);
}

extern "C" void __wrap_glPointSize(GLfloat size) {
    __real_glPointSize(size * lineScale);
}
