// SPDX-License-Identifier: MIT
// The viewer's ribbon code (viewer/figure.cpp) run for frames 0 to 293 of the start-up figure
// and of the figure of frequencies (11, 8, 14), every vertex it hands to glVertex3d hashed in
// order, and the hash compared with one constant: a change to any bit of any vertex, from the
// library, the C runtime or the compiler, fails here. Built with the project's flags and again
// by each consumer build, x86-64, i386 and arm64 alike.
#include "figure.h"

#include <GL/glut.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// FNV-1a over the 8 bytes of each coordinate, least significant first whatever the byte order.
uint64_t hash = 0xcbf29ce484222325ull;
uint64_t vertices = 0;

void mix(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    for (int i = 0; i < 8; i++) {
        hash ^= (bits >> (8 * i)) & 0xff;
        hash *= 0x100000001b3ull;
    }
}

// What display does around drawRibbon: each frame draws, then adds the time step.
void frames(double x, double y, double z, int count) {
    freqX = x;
    freqY = y;
    freqZ = z;
    figureTime = 0;
    for (int frame = 0; frame < count; frame++) {
        drawRibbon();
        figureTime = figureTime + timeStep;
    }
}

}  // namespace

// The GL and GLUT calls drawRibbon makes: only the vertices count.
extern "C" {
void APIENTRY glVertex3d(GLdouble x, GLdouble y, GLdouble z) {
    mix(x);
    mix(y);
    mix(z);
    vertices++;
}
void APIENTRY glColor3f(GLfloat, GLfloat, GLfloat) {}
void APIENTRY glBegin(GLenum) {}
void APIENTRY glEnd() {}
void APIENTRY glLineWidth(GLfloat) {}
void APIENTRY glMatrixMode(GLenum) {}
void APIENTRY glPushMatrix() {}
void APIENTRY glPopMatrix() {}
void APIENTRY glTranslated(GLdouble, GLdouble, GLdouble) {}
void FGAPIENTRY glutSolidSphere(double, GLint, GLint) {}
void FGAPIENTRY glutWireSphere(double, GLint, GLint) {}
}

int main() {
    constexpr uint64_t kExpected = 0xdbe9e599f6577a45;
    frames(5, 3, 7, 294);
    frames(11, 8, 14, 294);
    std::printf("figure: %" PRIu64 " vertices, hash %016" PRIx64 "\n", vertices, hash);
    if (hash == kExpected) return 0;
    std::printf("figure: the hash should be %016" PRIx64 "\n", kExpected);
    return 1;
}
