// SPDX-License-Identifier: MIT
// A frame's primitives as the window shows them, for the vector formats: the fills that show
// and the lines, in an order in which each is drawn after everything it hides, found with a
// depth buffer of the frame.
#ifndef ORBITREL_EXPORT_VISIBLE_H
#define ORBITREL_EXPORT_VISIBLE_H

#include <vector>

struct WindowVertex {
    float x, y, z;  // window coordinates; z is the depth from 0 (near) to 1 (far)
    float rgba[4];
};

struct WindowPrimitive {
    std::vector<WindowVertex> vertices;  // a line's two ends, or a convex polygon's corners
    float lineWidth = 1;                 // in pixels, for lines
};

/// The primitives of one call of draw, read back from GL's feedback in window coordinates.
std::vector<WindowPrimitive> recordFrame(void (*draw)());

/// The primitives to draw in this order, one over the other, to show what the depth test
/// shows: hidden fills dropped, the rest ordered by which hides which at each pixel of a
/// width by height window, farthest first where nothing decides.
std::vector<WindowPrimitive> visiblePrimitives(const std::vector<WindowPrimitive>& frame, int width,
                                               int height);

/// Draws window-coordinate primitives of a width by height window in order, with the depth
/// test off, into the current viewport for gl2ps to record: lines wider than a pixel as the
/// areas GL fills for them, the others as lines of their widths times lineScale. With
/// shadedFills, each area's corners after the first differ from it in the last bit of one
/// channel, which no 8-bit colour shows, so that gl2ps writes the area as a shading.
void drawInWindowCoordinates(const std::vector<WindowPrimitive>& primitives, int width, int height,
                             float lineScale = 1, bool shadedFills = false);

#endif
