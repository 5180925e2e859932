// SPDX-License-Identifier: MIT
// The viewer's entry point in a web page: the native main's window, GL set-up and callbacks, with
// a frame loop run from the browser's timers, since a page that spins in its idle callback
// freezes. The address says which figure to show, in orbitrel-export's words: freq, then seed,
// then keys typed before the first frame, then frames=N before the one shown, paused; and the
// page keeps those words true to the canvas whatever is pressed.
#include "figure.h"
#include "history.h"
#include "keyboard.h"
#include "startup.h"
#include "window.h"

#include <GL/glut.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" {
int pageReadAddress(double* freq, double* seed, char* keys, int capacity, double* frames);
void pageShowFigure(double fx, double fy, double fz, double wordX, double wordY, double wordZ,
                    double seed, const char* keys, double frames, double frame, int how);
void pageShowNote(const char* text);
void pageStopped(int stopped);
void pageSetTitle(const char* text);
void pageListen(void (*key)(unsigned char key, int x, int y), void (*apply)(), void (*resume)(),
                void (*startAgain)());
int pageHidden();
void pageSchedule(void (*callback)(), double delay);
void pageReady(void (*resize)(int width, int height, double pixelRatio), int (*running)());
void pageFrameShown();
void pageShowProgress(double done, double total);
void layerSetPixelRatio(double ratio);   // gl_layer.cpp
void layerSetClearHook(void (*hook)());  // gl_layer.h, whose names this file keeps plain
}

namespace {

bool stopped = false;  // after q: a page cannot exit, so it stops for good

// The address's plan: frames still to draw whatever animating says (the one shown once the
// address's frames have gone by), and whether the figure pauses when they are done.
long framesToShow = 0;
bool pauseAtEnd = false;
bool frameShown = false;
double shownFrameTime = 0;  // figureTime at which the frame on the canvas was drawn
bool visitorActed = false;  // the address is rewritten only for what a visitor did

uint64_t framesDrawn = 0;  // since the address's start, drawn or not

void drew(uint64_t frames) {
    framesDrawn += frames;
    historyFrames(frames);
}

// The link has room for its keys: a key or a frame that would take them past it is left out, so
// that the link still makes the canvas.
const char* const kLinkFull =
    "the link holds at most 4095 characters of keys, and this would take them past that. Start "
    "again begins the link's figure anew.";

void noteLinkFull(const char* how) {
    pageShowNote((std::string(how) + kLinkFull).c_str());
}

// The words that make the picture on the canvas, shown beside it: the frame's number, the
// frequencies, the link and the command.
void showFigure() {
    const LinkWords words = historyWords(frameShown);
    // While the figure moves, the address is written only when it is copied or the page hidden,
    // and the page's text follows a few times a second.
    const bool moving = animating && !stopped;
    pageShowFigure(freqX, freqY, freqZ, words.freqGiven ? words.freq[0] : 0,
                   words.freqGiven ? words.freq[1] : 0, words.freqGiven ? words.freq[2] : 0,
                   words.seed, words.keys.c_str(), static_cast<double>(words.frames),
                   static_cast<double>(framesDrawn ? framesDrawn - 1 : 0),
                   (visitorActed && !moving ? 1 : 0) | (moving ? 2 : 0));
}

// Frames that no one sees on the way to the one shown: each adds its step to the figure's time,
// as drawing it would.
void skipFrames(uint64_t frames) {
    advanceFrames(frames);
    drew(frames);
}

void notePaused() {
    pageShowNote("Paused: the link and the command below make this picture; a resumes.");
}

// Pacing: a frame starts no earlier than frameDelay after the one before, on the same whole
// milliseconds as the native idle callback, from the browser's timers alone: a page that spins
// between frames keeps a phone busy for nothing.
double nextFrameAt = 0;
bool scheduled = false;

double period() {
    return static_cast<int>(frameDelay * 1000);
}

bool catchingUp();

bool wantsFrame() {
    return !stopped && !catchingUp() && (animating || framesToShow > 0);
}

void tick();

void schedule() {
    if (scheduled || !wantsFrame() || pageHidden()) return;
    scheduled = true;
    const double wait = nextFrameAt - emscripten_get_now();
    pageSchedule(tick, wait > 0 ? wait : 0);
}

void drawFrame() {
    shownFrameTime = figureTime;
    frameShown = true;
    display();
    drew(1);
    if (framesToShow > 0 && --framesToShow == 0 && pauseAtEnd) {
        animating = false;
        notePaused();
    }
    if (animating && historyMayGrow(true, 1) && !historyFits(true, 1)) {
        animating = false;
        noteLinkFull("Paused: ");
    }
    showFigure();
}

// The frame on the canvas drawn again, with the figure's time put back, so that this is no new
// frame: after a resize, which loses the picture, and after a change while paused, which the
// picture then shows at once. Before any frame, the start-up figure.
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
    if (emscripten_get_now() < nextFrameAt) {  // a timer set before a change of plan, or early
        schedule();
        return;
    }
    // The next timer is set before this frame's clear, which follows at once and sets the next
    // frame's time a period on: so a timer's lateness is the only gap beyond the period.
    scheduled = true;
    pageSchedule(tick, period());
    drawFrame();
    pageFrameShown();
}

// A frame starts at its clear: the next one comes a period after the clear has returned, however
// long a busy machine held the page between the clock's reading and the clear. The space key's
// frames and the redraws count too.
void frameStarts() {
    nextFrameAt = emscripten_get_now() + period();
}

// A hidden page draws nothing; shown again, it goes on from now, one frame at a time.
void resume() {
    schedule();
}

void webKeyboard(unsigned char key, int, int) {
    if (stopped || catchingUp()) return;
    visitorActed = true;
    if (key == 'q') {
        stopped = true;
        animating = false;
        pageShowNote(
            "Stopped: q quits the viewer, and a page cannot close itself. Start again begins "
            "the link's figure anew.");
        pageStopped(1);
        showFigure();
        return;
    }
    if (key == ' ' && !historyFits(frameShown, 1)) {
        noteLinkFull("The frame is left out: ");
    } else if (key == ' ') {
        shownFrameTime = figureTime;
        frameShown = true;
        keyboard(key, 0, 0);
        drew(1);
    } else if (key == 'a' && !animating && historyMayGrow(frameShown, 1) &&
               !historyFits(frameShown, 1)) {
        noteLinkFull("The figure stays paused: ");
    } else if (key == 'a') {
        keyboard(key, 0, 0);
        if (animating)
            pageShowNote("");
        else
            notePaused();
    } else if (!historyTryKey(key, frameShown)) {
        noteLinkFull("The key is left out: ");
    } else if (frameShown && (key == '2' || key == '3' || key == 'z' || key == 'Z' || key == 'r')) {
        // What the link says is on the canvas at once, while paused too.
        repaint();
    }
    showFigure();
    pageFrameShown();
    schedule();
}

// The address's frames before the one shown, far ones above all (a (100000000) in its keys costs
// tens of milliseconds), are added up a slice at a time between the page's messages: the page
// shows how far they are, and a new address or Start again ends them at once. Until they are
// done the canvas keeps its picture and the page its words for it, and keys are not taken.
struct CatchUp {
    bool active = false;
    std::string keys;        // the address's keys
    size_t at = 0;           // the next of them to take
    uint64_t groupLeft = 0;  // frames still to add of the group being added
    bool keysDone = false;
    bool framesGiven = false;
    bool pausedByKeys = false;
    bool progressShown = false;
    uint64_t done = 0, total = 0;
};
CatchUp catchUp;

bool catchingUp() {
    return catchUp.active;
}

// About 10 ms of a laptop's time: what a slice adds before the page's messages come in between.
constexpr uint64_t kSliceFrames = 1u << 24;

void catchUpSlice();

void finishAddress() {
    catchUp.active = false;
    if (catchUp.progressShown) pageShowNote("");
    animating = true;
    framesToShow = 1;
    pauseAtEnd = catchUp.framesGiven || catchUp.pausedByKeys;
    showFigure();
    schedule();
}

void catchUpSlice() {
    if (!catchUp.active) return;
    uint64_t budget = kSliceFrames;
    while (budget > 0) {
        if (catchUp.groupLeft > 0) {
            const uint64_t now = std::min(catchUp.groupLeft, budget);
            skipFrames(now);
            catchUp.groupLeft -= now;
            catchUp.done += now;
            budget -= now;
            continue;
        }
        if (catchUp.keysDone) {
            finishAddress();
            return;
        }
        if (catchUp.at >= catchUp.keys.size()) {
            // The keys' a does not hold back the frames asked for; it only leaves the figure
            // paused.
            catchUp.keysDone = true;
            catchUp.pausedByKeys = !animating || catchUp.pausedByKeys;
            animating = true;
            catchUp.groupLeft = catchUp.framesGiven ? catchUp.total - catchUp.done : 0;
            continue;
        }
        const char* k = catchUp.keys.c_str() + catchUp.at;
        if (*k == '(') {
            char* end = nullptr;
            catchUp.groupLeft = std::strtoull(k + 1, &end, 10);
            catchUp.at = static_cast<size_t>(end - catchUp.keys.c_str()) + 1;  // past the ')'
        } else if (*k == ' ') {
            catchUp.groupLeft = 1;
            catchUp.at++;
        } else {
            historyKey(static_cast<unsigned char>(*k));
            catchUp.at++;
        }
    }
    catchUp.progressShown = true;
    pageShowProgress(static_cast<double>(catchUp.done), static_cast<double>(catchUp.total));
    pageSchedule(catchUpSlice, 0);
}

// The viewer as it starts, then the address's figure: the state a fresh page would reach. Frames
// before the one shown, typed as spaces or counted, are added up without being drawn.
void applyAddress() {
    if (stopped) return;
    double freq[3], seed = 0, frames = -1;
    char keys[kMostKeys + 1];
    const int given = pageReadAddress(freq, &seed, keys, sizeof keys, &frames);
    const bool freqGiven = given & 1;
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
    historyClear();
    framesDrawn = 0;
    frameShown = false;
    visitorActed = false;
    framesToShow = 0;
    catchUp = CatchUp();
    catchUp.active = true;
    catchUp.keys = keys;
    catchUp.framesGiven = given & 2;
    catchUp.pausedByKeys = given & 4;
    for (const char* k = keys; *k; k++) {
        if (*k == '(') {
            char* end = nullptr;
            catchUp.total += std::strtoull(k + 1, &end, 10);
            k = end;  // at the count's ')', which the address has checked
        } else if (*k == ' ') {
            catchUp.total++;
        }
    }
    if (catchUp.framesGiven) catchUp.total += static_cast<uint64_t>(frames);
    scheduled = false;
    catchUpSlice();
}

// After q too: the address's figure from its start.
void startAgain() {
    if (stopped) {
        stopped = false;
        pageStopped(0);
    }
    applyAddress();
}

// The page gives the canvas its size in device pixels; lines keep their width in CSS pixels.
void webResize(int width, int height, double pixelRatio) {
    layerSetPixelRatio(pixelRatio);
    glutReshapeWindow(width, height);
    if (!catchingUp() && (frameShown || !wantsFrame())) repaint();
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
    // The window's callbacks other than reshape have no caller in the worker (worker_glut.cpp):
    // a canvas keeps its picture, so only the loop, the space key and a resize draw, and frames=N
    // counts every frame; the loop above replaces the idle callback's spinning; the keys come
    // from the page's messages, for q's sake and the characters' (page.js).
    pageListen(webKeyboard, applyAddress, resume, startAgain);
    pageReady(webResize, webRunning);
    layerSetClearHook(frameStarts);
    nextFrameAt = emscripten_get_now();
    applyAddress();
    glutMainLoop();
    return 0;
}
