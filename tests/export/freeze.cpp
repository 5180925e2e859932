// SPDX-License-Identifier: MIT
// Preloaded into the viewer: stops it for a screenshot after a given frame. Each glXSwapBuffers
// goes on to the real one; after the swap numbered ORBITREL_KEYS_AFTER the characters of
// ORBITREL_KEYS are sent to the window as key presses, which the viewer reads before it draws
// again; after the swap numbered ORBITREL_FREEZE_AFTER the server has the frame, the file that
// ORBITREL_FROZEN names is created, and the viewer sleeps until it is killed.
#include <GL/glx.h>
#include <X11/keysym.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

long number(const char* variable) {
    const char* value = std::getenv(variable);
    return value ? std::atol(value) : -1;
}

void sendKey(Display* dpy, Window window, char c) {
    const char name[2] = {c, 0};
    KeySym sym = c == ' ' ? XK_space : XStringToKeysym(name);
    XKeyEvent e = {};
    e.type = KeyPress;
    e.display = dpy;
    e.window = window;
    e.root = DefaultRootWindow(dpy);
    e.time = CurrentTime;
    e.same_screen = True;
    e.keycode = XKeysymToKeycode(dpy, sym);
    // Shift chooses the upper-case symbol of the same key.
    KeySym lower, upper;
    XConvertCase(sym, &lower, &upper);
    e.state = sym != lower ? ShiftMask : 0;
    XSendEvent(dpy, window, True, KeyPressMask, reinterpret_cast<XEvent*>(&e));
}

}  // namespace

extern "C" void glXSwapBuffers(Display* dpy, GLXDrawable drawable) {
    using Swap = void (*)(Display*, GLXDrawable);
    static Swap real = nullptr;
    if (!real) {
        void* symbol = dlsym(RTLD_NEXT, "glXSwapBuffers");
        std::memcpy(&real, &symbol, sizeof real);
    }
    static const long keysAfter = number("ORBITREL_KEYS_AFTER");
    static const long freezeAfter = number("ORBITREL_FREEZE_AFTER");
    static long count = 0;
    real(dpy, drawable);
    count++;
    if (count == keysAfter)
        if (const char* keys = std::getenv("ORBITREL_KEYS"))
            for (const char* k = keys; *k; k++) sendKey(dpy, drawable, *k);
    XSync(dpy, False);
    if (count != freezeAfter) return;
    if (const char* path = std::getenv("ORBITREL_FROZEN"))
        close(open(path, O_WRONLY | O_CREAT, 0644));
    for (;;) pause();
}
