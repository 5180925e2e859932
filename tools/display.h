// SPDX-License-Identifier: MIT
// An X display to draw on: the one DISPLAY names when it offers GLX, else a private Xvfb.
#ifndef ORBITREL_EXPORT_DISPLAY_H
#define ORBITREL_EXPORT_DISPLAY_H

#include <string>

/// Points DISPLAY at a usable server, starting a private Xvfb that can hold a window of this
/// size at the viewer's position when there is none. Returns what went wrong, or "".
std::string ensureDisplay(int width, int height);

/// Stops the private Xvfb, if one was started; the X connection must be closed first.
void stopPrivateDisplay();

#endif
