// SPDX-License-Identifier: MIT
// What the viewer's drawing code asks of GLUT, served without GLUT, which draws only into
// windows it made: the buffer swap, the marker's spheres; and on their way to GL, line widths
// scaled to the screen and colours in the dark look.
#ifndef ORBITREL_SAVER_GLUT_STAND_INS_H
#define ORBITREL_SAVER_GLUT_STAND_INS_H

#include <string>

/// Multiplies every line width the viewer's code sets from now on.
void scaleLineWidths(float factor);

/// Turns every colour the viewer's code sets from now on into its dark counterpart, or not.
void useDarkLook(bool on);

/// Draws this text on each frame from now on, in the picture's lower left corner, on a panel
/// of the background's colour, each pixel of the font scale by scale pixels; "" for none.
void showText(const std::string& text, int scale, bool dark);

#endif
