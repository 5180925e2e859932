// SPDX-License-Identifier: MIT
// The tool's GL context, with no window system: EGL on a GPU's device where one is present,
// else on Mesa's surfaceless platform (its software rasterizer), drawing into a pbuffer that
// stands for the viewer's window.
#ifndef ORBITREL_EXPORT_OFFSCREEN_H
#define ORBITREL_EXPORT_OFFSCREEN_H

#include <string>

/// Makes a GL context current on a surface of this size in the format of the viewer's window
/// under Mesa's software GLX. No X server is started or read. Returns what went wrong, or "".
std::string openOffscreen(int width, int height);

/// Releases the context and its display, if one was made.
void closeOffscreen();

#endif
