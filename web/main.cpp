// SPDX-License-Identifier: MIT
// The viewer's entry point in a web page: the native main's window, GL set-up and callbacks, with
// a frame loop run from the browser's timers, since a page that spins in its idle callback
// freezes. The page takes #frames=N to draw exactly N frames and then pause.
#include "figure.h"
#include "keyboard.h"
#include "startup.h"
#include "window.h"

#include <GL/glut.h>
#include <emscripten.h>

#include <cmath>
#include <string>

extern "C" {
int pageFrameLimit();
void pageShowNote(const char* text);
void pageSetTitle(const char* text);
void pageListenForKeys(void (*callback)(unsigned char key, int x, int y));
}

static int frameLimit = -1;  // from #frames=N; -1 draws on without end
static int framesDrawn = 0;
static bool stopped = false;  // after q: a page cannot exit, so it stops for good
static double lastFrameStart = -1e300;

// Draws a frame once frameDelay has passed since the last one began, on the same whole
// milliseconds as the native idle callback, and sets the next timer for when the delay ends.
static void tick(void*) {
    if (stopped) return;
    const double period = static_cast<int>(frameDelay * 1000);
    if (animating) {
        const double now = emscripten_get_now();
        if (now - lastFrameStart >= period) {
            lastFrameStart = now;
            display();
            if (++framesDrawn == frameLimit) {
                animating = false;
                pageShowNote(("Paused after " + std::to_string(frameLimit) +
                              " frames, as #frames asked; a resumes.")
                                 .c_str());
            }
        }
    }
    // Timers fire late, not early; a wake-up short of the delay just waits out the rest.
    const double wait = lastFrameStart + period - emscripten_get_now();
    const double delay = !animating ? period : wait > 0 ? std::ceil(wait) : 0;
    emscripten_async_call(tick, nullptr, static_cast<int>(delay));
}

static void webKeyboard(unsigned char key, int x, int y) {
    if (stopped) return;
    if (key == 'q') {
        stopped = true;
        animating = false;
        pageShowNote(
            "Stopped: q quits the viewer, and a page cannot close itself. Reload the page "
            "to start again.");
        return;
    }
    keyboard(key, x, y);
}

// The window's title names the page.
extern "C" int layerCreateWindow(const char* title) {
    pageSetTitle(title);
    return glutCreateWindow(title);
}

int main(int argc, char** argv) {
    frameLimit = pageFrameLimit();
    if (frameLimit == 0) animating = false;
    glutInit(&argc, argv);
    openViewerWindow();
    // Three of the window's callbacks do not suit a page. No display callback: a canvas keeps
    // its picture, so only the loop and the space key draw, and #frames=N counts every frame. No
    // idle callback: the loop above replaces its spinning. The keys come from the page's own
    // listener, for q's sake and the characters' (page.js).
    glutDisplayFunc(nullptr);
    glutIdleFunc(nullptr);
    glutKeyboardFunc(nullptr);
    pageListenForKeys(webKeyboard);
    emscripten_async_call(tick, nullptr, 0);
    glutMainLoop();
    return 0;
}
