// SPDX-License-Identifier: MIT
// Preloaded into orbitrel-export: every colour a frame sets becomes one of its own, numbered by
// its place in the frame, so that a frame holds hundreds of colours where the figure has eight.
// The numbering starts again at each glClear, where a frame starts, so that the same primitive
// has the same colour in every frame.
#include "support/next_symbol.h"

#include <GL/gl.h>

#include <cstdint>

namespace {

uint32_t colourNumber = 0;

}  // namespace

extern "C" void glClear(GLbitfield mask) {
    static const auto real = nextSymbol<void (*)(GLbitfield)>("glClear");
    colourNumber = 0;
    real(mask);
}

extern "C" void glColor3f(GLfloat, GLfloat, GLfloat) {
    static const auto real = nextSymbol<void (*)(GLfloat, GLfloat, GLfloat)>("glColor3f");
    // An odd factor takes consecutive numbers to far-apart colours, hardly ever the same one.
    const uint32_t c = (++colourNumber * 2654435761u) >> 8;
    real(float(c >> 16 & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c & 0xFF) / 255);
}
