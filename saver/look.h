// SPDX-License-Identifier: MIT
// The screensaver's dark look: each colour the viewer's code sets has a counterpart on black,
// so that box, axes, outlines, fills and marker stand apart as they do on the viewer's white.
#ifndef ORBITREL_SAVER_LOOK_H
#define ORBITREL_SAVER_LOOK_H

#include <array>

struct Rgb {
    float r, g, b;
};

inline bool operator==(const Rgb& a, const Rgb& b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

struct LookColour {
    const char* what;
    Rgb white;  // as the viewer's code sets it
    Rgb dark;
};

/// Every colour of the viewer's frame, the background first, with its dark counterpart.
extern const std::array<LookColour, 8> kDarkLook;

/// The dark counterpart of a colour the viewer's code sets; any other colour as it is.
Rgb darkColour(const Rgb& white);

#endif
