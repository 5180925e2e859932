// SPDX-License-Identifier: MIT
// The few GLUT calls the viewer makes, for a viewer that runs in a worker: there is no window
// there, only the canvas the page has handed over, so the window is that canvas and its WebGL
// context. Events come from the page as messages (page.js), not from GLUT's listeners.
#include <GL/glut.h>
#include <emscripten.h>

extern "C" {
int pageCreateContext();                        // page.js: 0 when the canvas gives no WebGL
void pageSetCanvasSize(int width, int height);  // page.js
}

namespace {

void (*reshapeCallback)(int, int) = nullptr;
int windowWidth = 300, windowHeight = 150;  // a canvas's size until it is given one

}  // namespace

extern "C" {

void glutInit(int*, char**) {}
void glutInitDisplayMode(unsigned int) {}
void glutInitWindowPosition(int, int) {}

void glutInitWindowSize(int width, int height) {
    windowWidth = width;
    windowHeight = height;
}

// Without WebGL the viewer cannot draw at all: the page has been told, and nothing more runs.
int glutCreateWindow(const char*) {
    if (!pageCreateContext()) emscripten_exit_with_live_runtime();
    pageSetCanvasSize(windowWidth, windowHeight);
    return 1;
}

void glutReshapeFunc(void (*callback)(int, int)) {
    reshapeCallback = callback;
}

// The canvas takes the size, and the viewer hears of it as a window hears of a resize.
void glutReshapeWindow(int width, int height) {
    windowWidth = width;
    windowHeight = height;
    pageSetCanvasSize(width, height);
    if (reshapeCallback) reshapeCallback(width, height);
}

// The page's timers drive the viewer; these callbacks have nothing to call them here.
void glutDisplayFunc(void (*)(void)) {}
void glutIdleFunc(void (*)(void)) {}
void glutKeyboardFunc(void (*)(unsigned char, int, int)) {}
void glutMouseFunc(void (*)(int, int, int, int)) {}
void glutMotionFunc(void (*)(int, int)) {}

// A worker's canvas shows what was drawn once the worker's task is over.
void glutSwapBuffers(void) {}

// The frames come from timers: the worker lives on once main has returned.
void glutMainLoop(void) {
    emscripten_exit_with_live_runtime();
}

}  // extern "C"
