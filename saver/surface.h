// SPDX-License-Identifier: MIT
// The window the figure is drawn in, its GL context, and what the X server says about it.
#ifndef ORBITREL_SAVER_SURFACE_H
#define ORBITREL_SAVER_SURFACE_H

#include <string>

// Xlib's header defines macros (None, Bool, Status) that break other headers; these names are
// all the rest of the program needs of it.
struct _XDisplay;
using XDisplay = _XDisplay;
using XWindow = unsigned long;

/// Where to draw: a window of our own, or an existing one that we never resize or move.
struct SurfaceRequest {
    std::string display;  // "" for DISPLAY
    bool ownWindow = true;
    bool rootWindow = false;  // the screen's root window (when not ownWindow)
    XWindow window = 0;       // an existing window (when neither of the above)
    bool dark = true;         // a window of our own starts black, not white
};

/// The window's events since the last look.
struct SurfaceEvents {
    bool resized = false;
    bool exposed = false;  // parts of it lost their picture
    bool gone = false;     // destroyed, or closed by the user, or the connection lost
};

/// Opens the display, finds or makes the window and makes a GL context current on it with the
/// window's own visual. Returns what went wrong, or "".
std::string openSurface(const SurfaceRequest& request);

/// Takes the X events that have arrived, without waiting.
SurfaceEvents takeSurfaceEvents();

/// The file descriptor of the X connection, readable when events wait.
int surfaceConnection();

/// The window drawn into, and the number of its screen.
XWindow surfaceWindow();
int surfaceScreen();

/// The window's size in pixels, as last reported.
int surfaceWidth();
int surfaceHeight();

/// Dots per inch: the Xft.dpi resource where it is set, else the screen's size in millimetres.
double surfaceDotsPerInch();

/// Shows the frame just drawn: a buffer swap, or a flush on a single-buffered visual.
void showFrame();

/// Releases the context, destroys a window of our own and closes the display.
void closeSurface();

#endif
