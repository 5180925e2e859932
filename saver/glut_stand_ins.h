// SPDX-License-Identifier: MIT
// What the viewer's drawing code asks of GLUT, served without GLUT, which draws only into
// windows it made: the buffer swap, the marker's spheres, and line widths scaled to the screen.
#ifndef ORBITREL_SAVER_GLUT_STAND_INS_H
#define ORBITREL_SAVER_GLUT_STAND_INS_H

/// Multiplies every line width the viewer's code sets from now on.
void scaleLineWidths(float factor);

/// The factor for a screen of this many dots per inch: whole pixels per 96 dpi, at least 1.
float lineScaleFor(double dotsPerInch);

#endif
