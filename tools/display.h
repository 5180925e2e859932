// SPDX-License-Identifier: MIT
// The tool's own X server: a private Xvfb that nobody sees, whatever display the user has.
#ifndef ORBITREL_EXPORT_DISPLAY_H
#define ORBITREL_EXPORT_DISPLAY_H

#include <string>

/// Starts a private Xvfb that can hold a window of this size at the viewer's position and
/// sets name to its display (":N"); the user's DISPLAY is not read. Returns what went wrong,
/// or "".
std::string startPrivateDisplay(int width, int height, std::string& name);

/// Stops the private Xvfb, if one was started; the X connection must be closed first.
void stopPrivateDisplay();

#endif
