// SPDX-License-Identifier: MIT
#include "look.h"

// On white the pale fills lie close to the background and the outlines stand out; on black the
// fills are dim tints and the outlines bright. Blue is lightened, which pure blue on black is
// not; the marker's black wire becomes a grey that shows against black and yellow alike.
const std::array<LookColour, 8> kDarkLook = {{
    {"background", {1, 1, 1}, {0, 0, 0}},
    {"box", {0.8f, 0.8f, 0.8f}, {0.4f, 0.4f, 0.4f}},
    {"red: x axis and first outline", {1, 0, 0}, {1, 0.2f, 0.2f}},
    {"blue: y axis and second outline", {0, 0, 1}, {0.35f, 0.55f, 1}},
    {"yellow: z axis and marker", {1, 1, 0}, {1, 0.9f, 0}},
    {"first fill", {1, 0.9f, 0.9f}, {0.35f, 0.06f, 0.06f}},
    {"second fill", {0.9f, 0.9f, 1}, {0.08f, 0.12f, 0.4f}},
    {"marker's wire", {0, 0, 0}, {0.6f, 0.6f, 0.6f}},
}};

Rgb darkColour(const Rgb& white) {
    for (const LookColour& c : kDarkLook)
        if (c.white == white) return c.dark;
    return white;
}
