// SPDX-License-Identifier: MIT
// The viewer's entry point in a web page: the native main's window, GL set-up and callbacks, with
// a frame loop run from the browser's timers, since a page that spins in its idle callback
// freezes. The address says which figure to show, in orbitrel-export's words: freq, then seed,
// then keys typed before the first frame, then frames=N drawn before the one shown, paused.
#include "figure.h"
#include "keyboard.h"
#include "startup.h"
#include "window.h"

#include <GL/glut.h>
#include <emscripten.h>

#include <cstdint>
#include <string>

extern "C" {
int pageReadAddress(double* freq, double* seed, char* keys, int capacity, double* frames);
void pageFigureChanged(double fx, double fy, double fz, double seed, const char* keys,
                       int freqGiven);
void pageShowFrequencies(double fx, double fy, double fz);
void pageShowNote(const char* text);
void pageSetTitle(const char* text);
void pageListen(void (*key)(unsigned char key, int x, int y), void (*apply)(), void (*resume)());
int pageHidden();
void pageSchedule(void (*callback)(), double delay);
void pageQuietPointer();
void pageReady(void (*resize)(int width, int height, double pixelRatio), int (*running)());
void pageFrameShown();
void layerSetPixelRatio(double ratio);   // gl_layer.cpp
void layerSetClearHook(void (*hook)());  // gl_layer.h, whose names this file keeps plain
}

namespace {

bool stopped = false;  // after q: a page cannot exit, so it stops for good

// The address's plan: frames still to draw whatever animating says (the N frames and the one
// shown after them), and whether the figure pauses when they are done.
long framesToShow = 0;
long framesAsked = -1;  // -1: no frames part, so the figure runs on
bool pauseAtEnd = false;
bool freqGiven = false;
std::string figureKeys;  // the address's keys and the view keys typed since, for the address
bool frameShown = false;
double shownFrameTime = 0;  // figureTime at which the frame on the canvas was drawn

// Pacing: a frame starts no earlier than frameDelay after the one before, on the same whole
// milliseconds as the native idle callback. Timers fire late, by a millisecond or more, so the
// timer is set a margin early and the last stretch is waited out on the clock; the margin grows
// when a timer still wakes past the start and shrinks slowly while it does not.
double nextFrameAt = 0;
double margin = 2;
bool scheduled = false;
constexpr double kLeastMargin = 0.5, kMostMargin = 8;

double period() {
    return static_cast<int>(frameDelay * 1000);
}

bool wantsFrame() {
    return !stopped && (animating || framesToShow > 0);
}

void tick();

void schedule() {
    if (scheduled || !wantsFrame() || pageHidden()) return;
    scheduled = true;
    const double wait = nextFrameAt - emscripten_get_now();
    pageSchedule(tick, wait > margin ? wait - margin : 0);
}

void drawFrame() {
    shownFrameTime = figureTime;
    frameShown = true;
    display();
    if (framesToShow > 0 && --framesToShow == 0 && pauseAtEnd) {
        animating = false;
        if (framesAsked >= 0)
            pageShowNote(("Paused at frames=" + std::to_string(framesAsked) +
                          ", the picture orbitrel-export --frames " + std::to_string(framesAsked) +
                          " writes; a resumes.")
                             .c_str());
        else
            pageShowNote("Paused, as the address's keys leave it; a resumes.");
    }
}

// A resized canvas has lost its picture: the frame on it is drawn again at the new size, with the
// figure's time put back, so that this is no new frame. Before any frame, the start-up figure.
void repaint() {
    const double next = figureTime;
    if (frameShown) figureTime = shownFrameTime;
    display();
    figureTime = next;
    pageFrameShown();
}

void tick() {
    scheduled = false;
    if (!wantsFrame() || pageHidden()) return;
    double now = emscripten_get_now();
    if (nextFrameAt - now > margin) {  // woken early: a timer set before a change of plan
        schedule();
        return;
    }
    if (now > nextFrameAt + 0.25)
        margin = margin + 0.25 < kMostMargin ? margin + 0.25 : kMostMargin;
    else
        margin = margin - 0.01 > kLeastMargin ? margin - 0.01 : kLeastMargin;
    while (now < nextFrameAt) now = emscripten_get_now();
    drawFrame();
    pageFrameShown();
    schedule();
}

// A frame starts at its clear: the next one comes a period after the clear has returned, however
// long a busy machine held the page between the clock's reading and the clear. The space key's
// frames count too.
void frameStarts() {
    nextFrameAt = emscripten_get_now() + period();
}

// A hidden page draws nothing; shown again, it goes on from now, one frame at a time.
void resume() {
    schedule();
}

void keepAddress() {
    pageFigureChanged(freqX, freqY, freqZ, randomizer.state, figureKeys.c_str(), freqGiven);
}

void webKeyboard(unsigned char key, int x, int y) {
    if (stopped) return;
    if (key == 'q') {
        stopped = true;
        animating = false;
        pageShowNote(
            "Stopped: q quits the viewer, and a page cannot close itself. Reload the page "
            "to start again.");
        return;
    }
    if (key == ' ') {
        shownFrameTime = figureTime;
        frameShown = true;
    }
    keyboard(key, x, y);
    pageFrameShown();
    if (key == 'r') {
        // The new frequencies stand in the address; of the keys only the view stays.
        std::string view;
        for (char k : figureKeys)
            if (k == '2' || k == '3' || k == 'z' || k == 'Z') view += k;
        figureKeys = view;
        freqGiven = true;
        keepAddress();
    } else if (key == '2' || key == '3' || key == 'z' || key == 'Z') {
        figureKeys += static_cast<char>(key);
        keepAddress();
    }
    if (key == 'a' && animating) pageShowNote("");
    schedule();
}

// The viewer as it starts, then the address's figure: the state a fresh page would reach.
void applyAddress() {
    if (stopped) return;
    double freq[3], seed = 0, frames = -1;
    char keys[4096];
    const int given = pageReadAddress(freq, &seed, keys, sizeof keys, &frames);
    freqGiven = given & 1;
    freqX = freqGiven ? freq[0] : 5.0;
    freqY = freqGiven ? freq[1] : 3.0;
    freqZ = freqGiven ? freq[2] : 7.0;
    figureTime = 0;
    zoom = 1.0;
    perspectiveView = true;
    animating = true;
    setProjection(zoom);
    randomizer.setSeed(static_cast<uint32_t>(seed));
    pageShowNote("");
    figureKeys = keys;
    frameShown = false;
    for (const char* k = keys; *k; k++) keyboard(static_cast<unsigned char>(*k), 0, 0);
    pageShowFrequencies(freqX, freqY, freqZ);
    // The keys' a does not hold back the frames asked for; it only leaves the figure paused.
    const bool pausedByKeys = !animating;
    animating = true;
    framesAsked = given & 2 ? static_cast<long>(frames) : -1;
    framesToShow = framesAsked >= 0 ? framesAsked + 1 : 1;
    pauseAtEnd = framesAsked >= 0 || pausedByKeys;
    schedule();
}

// The page gives the canvas its size in device pixels; lines keep their width in CSS pixels.
void webResize(int width, int height, double pixelRatio) {
    layerSetPixelRatio(pixelRatio);
    glutReshapeWindow(width, height);
    if (frameShown || !wantsFrame()) repaint();
}

int webRunning() {
    return animating && !stopped;
}

}  // namespace

// The window's title names the page.
extern "C" int layerCreateWindow(const char* title) {
    pageSetTitle(title);
    return glutCreateWindow(title);
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    openViewerWindow();
    // Five of the window's callbacks do not suit a page. No display callback: a canvas keeps its
    // picture, so only the loop, the space key and a resize draw, and frames=N counts every
    // frame. No idle callback: the loop above replaces its spinning. The keys come from the
    // page's own listener, for q's sake and the characters' (page.js). The mouse callbacks do
    // nothing, and registered they make GLUT claim every touch and wheel turn.
    glutDisplayFunc(nullptr);
    glutIdleFunc(nullptr);
    glutKeyboardFunc(nullptr);
    glutMouseFunc(nullptr);
    glutMotionFunc(nullptr);
    pageQuietPointer();
    pageListen(webKeyboard, applyAddress, resume);
    pageReady(webResize, webRunning);
    layerSetClearHook(frameStarts);
    nextFrameAt = emscripten_get_now();
    applyAddress();
    glutMainLoop();
    return 0;
}
