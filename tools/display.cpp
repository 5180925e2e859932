// SPDX-License-Identifier: MIT
#include "display.h"

#include "cleanup.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

namespace {

pid_t server = 0;

bool offersGlx(const std::string& name) {
    Display* dpy = XOpenDisplay(name.c_str());
    if (!dpy) return false;
    int opcode, event, error;
    const bool glx = XQueryExtension(dpy, "GLX", &opcode, &event, &error);
    XCloseDisplay(dpy);
    return glx;
}

}  // namespace

std::string startPrivateDisplay(int width, int height, std::string& name) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("cannot start Xvfb: ") + strerror(errno);
    // Room for the window at the viewer's position (100, 150).
    const std::string screen = std::to_string(std::max(1280, width + 100)) + "x" +
                               std::to_string(std::max(1024, height + 150)) + "x24";
    // SIGTERM when the tool dies, so that the server removes its lock and socket.
    const pid_t pid = startChild(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp",
         // no reset when the check below leaves
         "-noreset"},
        {}, fds[1], SIGTERM);
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return std::string("cannot start Xvfb: ") + strerror(errno);
    }
    server = pid;

    // -displayfd: Xvfb picks a free display and writes its number once it accepts clients.
    std::string number;
    pollfd p = {fds[0], POLLIN, 0};
    char c;
    while (poll(&p, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
        stopPrivateDisplay();
        return "cannot start Xvfb (is the xvfb package installed?)";
    }
    name = ":" + number;
    if (!offersGlx(name)) {
        stopPrivateDisplay();
        return "the private Xvfb on " + name + " offers no GLX";
    }
    return "";
}

void stopPrivateDisplay() {
    if (server > 0) stopChild(server);
    server = 0;
}
