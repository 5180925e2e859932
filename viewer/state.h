// SPDX-License-Identifier: MIT
// Every global of the viewer at once (figure.h's parameter set and keyboard.h's generator), for a
// caller that tries a key and may have to put everything back as it was.
#ifndef ORBITREL_STATE_H
#define ORBITREL_STATE_H

#include "figure.h"
#include "keyboard.h"

#include <cstddef>

// The globals, each once: the state below and its names follow from this list.
// clang-format off
#define ORBITREL_VIEWER_GLOBALS(X) \
    X(boxHalfX) \
    X(boxHalfY) \
    X(boxHalfZ) \
    X(freqX) \
    X(freqY) \
    X(freqZ) \
    X(stepSpan) \
    X(timeStep) \
    X(figureTime) \
    X(segmentCount) \
    X(ribbonWidth) \
    X(ribbonThickness) \
    X(markerRadius) \
    X(frameDelay) \
    X(zoom) \
    X(zoomStep) \
    X(windowWidth) \
    X(aspectRatio) \
    X(animating) \
    X(perspectiveView) \
    X(eyePoint) \
    X(randomizer)
// clang-format on

/// The viewer's globals as they were when captured.
struct ViewerState {
#define ORBITREL_VIEWER_FIELD(name) decltype(::name) name;
    ORBITREL_VIEWER_GLOBALS(ORBITREL_VIEWER_FIELD)
#undef ORBITREL_VIEWER_FIELD

    /// Every global as it is now.
    static ViewerState capture();
    /// Sets every global to what was captured (the GL projection is the caller's to redo).
    void restore() const;
};

/// The names of the globals that ViewerState keeps, in its order.
extern const char* const kViewerStateNames[];
extern const size_t kViewerStateCount;

#endif
