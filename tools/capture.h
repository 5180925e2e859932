// SPDX-License-Identifier: MIT
// Hooks on the viewer's own calls: its glutSwapBuffers, which here hands over the frame's
// pixels, and, linked in with the linker's --wrap, its line widths and point size, scaled and
// passed on to the vector output.
#ifndef ORBITREL_EXPORT_CAPTURE_H
#define ORBITREL_EXPORT_CAPTURE_H

#include "writers.h"

#include <functional>

/// Called with the back buffer's pixels in place of each swap while set (the frame is not
/// shown); empty to stop capturing.
/// The sink may swap the picture for another buffer of its own, to keep it.
void captureFrames(int width, int height, std::function<void(Picture&)> sink);

/// While on, each captured frame also says where anything was drawn, in its alpha.
void captureCoverage(bool on);

/// Multiplies every line width and point size the viewer sets from now on.
void scaleLines(int factor);

/// While on, each line width the viewer sets also goes into GL's feedback as a pass-through
/// token holding the width.
void passLineWidths(bool on);

/// Sets the line width as given, in GL and for gl2ps, unscaled.
void setLineWidthUnscaled(float width);

#endif
