// SPDX-License-Identifier: MIT
// The screensaver's view from above: the viewer's fixed extents suit its 4:3 window, a screen
// may have any shape. Here the whole figure is in view, centred and unstretched.
#ifndef ORBITREL_SAVER_TOP_VIEW_H
#define ORBITREL_SAVER_TOP_VIEW_H

/// An orthographic projection's planes, as glOrtho takes them.
struct OrthoPlanes {
    double left, right, bottom, top, near, far;
};

/// The view down the z axis onto a box of these half-extents, each grown by reach (the marker's
/// wire sphere, which may stand out of the box by its radius): the box's x and y extents fill
/// the picture's width or its height, whichever fits first, at one scale for both; near and far
/// enclose the box's depth and the reach, so that nothing is clipped.
OrthoPlanes topViewPlanes(double aspectRatio, double halfX, double halfY, double halfZ,
                          double reach);

#endif
