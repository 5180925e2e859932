// SPDX-License-Identifier: MIT
// The viewer's window and GL start-up, shared by the viewer, the export tool and the display
// benchmark so that all three draw into the same set-up.
#ifndef ORBITREL_STARTUP_H
#define ORBITREL_STARTUP_H

#include "figure.h"

/// After glutInit: the display mode, the window's size, position and title, the viewer's
/// callbacks in their fixed order, then initGL. The size defaults to the initial window size.
void openViewerWindow(int width = static_cast<int>(windowWidth),
                      int height = static_cast<int>(windowWidth / aspectRatio));

#endif
