// SPDX-License-Identifier: MIT
#include "state.h"

ViewerState ViewerState::capture() {
#define ORBITREL_VIEWER_SAVE(name) ::name,
    // Fills the fields by position, which matches because the struct declares them from the same
    // list.
    return ViewerState{ORBITREL_VIEWER_GLOBALS(ORBITREL_VIEWER_SAVE)};
#undef ORBITREL_VIEWER_SAVE
}

void ViewerState::restore() const {
// Unqualified, the name means the captured field; only :: reaches the global.
#define ORBITREL_VIEWER_RESTORE(name) ::name = name;
    ORBITREL_VIEWER_GLOBALS(ORBITREL_VIEWER_RESTORE)
#undef ORBITREL_VIEWER_RESTORE
}

#define ORBITREL_VIEWER_NAME(name) #name,
const char* const kViewerStateNames[] = {ORBITREL_VIEWER_GLOBALS(ORBITREL_VIEWER_NAME)};
#undef ORBITREL_VIEWER_NAME
// A namespace-scope const is visible to other sources only through state.h's extern declaration.
const size_t kViewerStateCount = sizeof kViewerStateNames / sizeof kViewerStateNames[0];
