// SPDX-License-Identifier: MIT
#include "surface.h"

#include "quoted.h"

#include <GL/glx.h>
#include <X11/Xlib.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Keeps one X connection, one window and one GL context in file-level variables, which openSurface
// fills and the other functions work on, so it must succeed before they are called. Resizes and
// exposes reach the caller through takeSurfaceEvents, which also updates the stored size. A
// destroyed window, a close request and an X error all end in windowGone, which that function
// reports as gone and which stops showFrame.
Display* dpy = nullptr;
Window window = 0;
bool ownWindow = false;
GLXContext context = nullptr;
bool doubleBuffered = false;
int width = 0, height = 0;
int screen = 0;
Atom deleteWindow = 0;
// Nothing clears it: one X error, even during openSurface, marks the surface as gone for good.
volatile bool windowGone = false;  // set by the error handler, inside Xlib

// A window destroyed under us shows as errors on the requests that name it (the drawing's
// image transfers, the context's binding): it ends the program, never aborts it.
int onXError(Display*, XErrorEvent*) {
    // Returning lets Xlib carry on after the failed request, where its default handler would exit
    // the process.
    windowGone = true;
    return 0;
}

int onConnectionLost(Display*) {
    std::fprintf(stderr, "orbitrel-saver: lost the connection to the X server\n");
    // _Exit skips atexit handlers and static destructors, so none of them can touch the dead
    // connection.
    std::_Exit(1);
}

std::string hex(unsigned long id) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

std::string makeOwnWindow(bool dark) {
    int attributes[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_DEPTH_SIZE, 1, None};
    XVisualInfo* visual = glXChooseVisual(dpy, DefaultScreen(dpy), attributes);
    if (!visual) return "the X server offers no double-buffered OpenGL visual with a depth buffer";
    XSetWindowAttributes set = {};
    // The chosen visual may differ from the root window's, and XCreateWindow then fails with
    // BadMatch unless it gets a matching colormap and a border pixel.
    set.colormap = XCreateColormap(dpy, RootWindow(dpy, visual->screen), visual->visual, AllocNone);
    set.background_pixel = dark ? BlackPixel(dpy, visual->screen) : WhitePixel(dpy, visual->screen);
    set.border_pixel = 0;
    // Selected at creation, before the window is mapped, so that the first Expose, which the main
    // loop waits for, is not missed.
    set.event_mask = StructureNotifyMask | ExposureMask;
    window = XCreateWindow(dpy, RootWindow(dpy, visual->screen), 0, 0, 640, 480, 0, visual->depth,
                           InputOutput, visual->visual,
                           CWColormap | CWBackPixel | CWBorderPixel | CWEventMask, &set);
    ownWindow = true;
    screen = visual->screen;
    XStoreName(dpy, window, "orbitrel-saver");
    XClassHint hint = {const_cast<char*>("orbitrel-saver"), const_cast<char*>("Orbitrel")};
    XSetClassHint(dpy, window, &hint);
    // With this protocol set, the window manager sends a ClientMessage on close instead of cutting
    // the connection.
    deleteWindow = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(dpy, window, &deleteWindow, 1);
    XMapWindow(dpy, window);
    context = glXCreateContext(dpy, visual, nullptr, True);
    int db = 0;
    glXGetConfig(dpy, visual, GLX_DOUBLEBUFFER, &db);
    doubleBuffered = db;
    XFree(visual);
    // The size asked for; if the window manager grants another, a ConfigureNotify corrects it.
    width = 640;
    height = 480;
    return "";
}

std::string useGivenWindow() {
    XWindowAttributes a;
    // This call waits for the server's reply, so an error for a bad id has already reached
    // onXError when windowGone is read.
    if (!XGetWindowAttributes(dpy, window, &a) || windowGone)
        return "no window " + hex(window) + " on the display";
    XVisualInfo wanted = {};
    // A GL context can be bound only to a window of a compatible visual, so the window's own is
    // looked up, by id and screen.
    wanted.visualid = XVisualIDFromVisual(a.visual);
    wanted.screen = XScreenNumberOfScreen(a.screen);
    int count = 0;
    XVisualInfo* visual = XGetVisualInfo(dpy, VisualIDMask | VisualScreenMask, &wanted, &count);
    int gl = 0, db = 0;
    if (visual) {
        glXGetConfig(dpy, visual, GLX_USE_GL, &gl);
        glXGetConfig(dpy, visual, GLX_DOUBLEBUFFER, &db);
    }
    if (!visual || !gl) {
        if (visual) XFree(visual);
        return "window " + hex(window) + " has a visual without OpenGL (" + hex(wanted.visualid) +
               ")";
    }
    doubleBuffered = db;
    context = glXCreateContext(dpy, visual, nullptr, True);
    XFree(visual);
    // Only the window's own changes: input and the window itself stay its owner's.
    XSelectInput(dpy, window, StructureNotifyMask | ExposureMask);
    width = a.width;
    height = a.height;
    screen = wanted.screen;
    return "";
}

}  // namespace

std::string openSurface(const SurfaceRequest& request) {
    dpy = XOpenDisplay(request.display.empty() ? nullptr : request.display.c_str());
    if (!dpy) {
        const char* name = request.display.empty() ? std::getenv("DISPLAY") : nullptr;
        if (request.display.empty() && !name) return "cannot open the display: DISPLAY is not set";
        return "cannot open the display " +
               quoted(request.display.empty() ? name : request.display);
    }
    XSetErrorHandler(onXError);
    XSetIOErrorHandler(onConnectionLost);
    int error, event;
    if (!glXQueryExtension(dpy, &error, &event)) return "the X server offers no GLX";
    std::string problem;
    if (request.ownWindow) {
        problem = makeOwnWindow(request.dark);
    } else {
        window = request.rootWindow ? DefaultRootWindow(dpy) : request.window;
        problem = useGivenWindow();
    }
    if (!problem.empty()) return problem;
    if (!context || !glXMakeCurrent(dpy, window, context) || windowGone)
        return "cannot draw with OpenGL into window " + hex(window);
    return "";
}

SurfaceEvents takeSurfaceEvents() {
    SurfaceEvents events;
    // XPending also flushes requests still queued, and while it is above zero XNextEvent does not
    // block.
    while (XPending(dpy)) {
        XEvent e;
        XNextEvent(dpy, &e);
        if (e.xany.window != window) continue;
        // Moves send ConfigureNotify too; comparing sizes keeps them from counting as resizes.
        if (e.type == ConfigureNotify &&
            (e.xconfigure.width != width || e.xconfigure.height != height)) {
            width = e.xconfigure.width;
            height = e.xconfigure.height;
            // count tells how many Expose events follow: three damaged rectangles arrive as 2, 1,
            // 0 and ask for one redraw.
            events.resized = true;
        } else if (e.type == Expose && e.xexpose.count == 0) {
            events.exposed = true;
        } else if (e.type == DestroyNotify) {
            windowGone = true;
        } else if (e.type == ClientMessage && ownWindow &&
                   static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow) {
            windowGone = true;
        }
    }
    // Read after the loop, as onXError may have set it while XPending was reading.
    events.gone = windowGone;
    return events;
}

int surfaceConnection() {
    return ConnectionNumber(dpy);
}

XWindow surfaceWindow() {
    return window;
}

int surfaceScreen() {
    return screen;
}

int surfaceWidth() {
    return width;
}

int surfaceHeight() {
    return height;
}

double surfaceDotsPerInch() {
    if (const char* xft = XGetDefault(dpy, "Xft", "dpi")) {
        // atof gives 0 for text that is no number, which falls through to the screen's
        // measurements.
        const double dpi = std::atof(xft);
        if (dpi > 0) return dpi;
    }
    const int screen = DefaultScreen(dpy);
    const int millimetres = DisplayWidthMM(dpy, screen);
    if (millimetres <= 0) return 96;
    // 25.4 mm to the inch: 1920 pixels across 508 mm give 96.
    return DisplayWidth(dpy, screen) * 25.4 / millimetres;
}

void showFrame() {
    if (windowGone) return;
    if (doubleBuffered)
        glXSwapBuffers(dpy, window);
    else
        glFlush();
}

void closeSurface() {
    if (!dpy) return;
    glXMakeCurrent(dpy, None, nullptr);
    if (context) glXDestroyContext(dpy, context);
    // After a close request the window still exists, and XCloseDisplay removes it with the
    // connection.
    if (ownWindow && !windowGone) XDestroyWindow(dpy, window);
    XCloseDisplay(dpy);
    dpy = nullptr;
}
