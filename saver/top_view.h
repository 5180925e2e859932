// SPDX-License-Identifier: MIT
// The screensaver's view from above: the viewer's fixed extents suit its 4:3 window, a screen
// may have any shape. Here the whole figure is in view, centred and unstretched.
#ifndef ORBITREL_SAVER_TOP_VIEW_H
#define ORBITREL_SAVER_TOP_VIEW_H

/// How far the figure may stand out of its box, the curve staying inside: the marker's wire
/// sphere (1.1 radii), or a ribbon's corner, up to its width out from the curve where the curve
/// turns sharply (the side vector is as long as the turn's sine) and its thickness again, with a
/// twentieth more for the lines' own width.
double topViewReach(double markerRadius, double ribbonWidth, double ribbonThickness);

/// An orthographic projection's planes, as glOrtho takes them.
struct OrthoPlanes {
    double left, right, bottom, top, near, far;
};

/// The view down the z axis onto a box of these half-extents, each grown by reach: the box's x
/// and y extents fill
/// the picture's width or its height, whichever fits first, at one scale for both; near and far
/// enclose the box's depth and the reach, so that nothing is clipped.
OrthoPlanes topViewPlanes(double aspectRatio, double halfX, double halfY, double halfZ,
                          double reach);

#endif
