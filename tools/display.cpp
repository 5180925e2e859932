#include "display.h"

#include "cleanup.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

pid_t server = 0;

bool usable(const char* name) {
    if (!name || !*name) return false;
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return false;
    int opcode, event, error;
    const bool glx = XQueryExtension(dpy, "GLX", &opcode, &event, &error);
    XCloseDisplay(dpy);
    return glx;
}

}  // namespace

std::string ensureDisplay(int width, int height) {
    if (usable(std::getenv("DISPLAY"))) return "";

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::string("cannot start Xvfb: ") + strerror(errno);
    // Room for the window at the viewer's position (100, 150).
    const std::string screen = std::to_string(std::max(1280, width + 100)) + "x" +
                               std::to_string(std::max(1024, height + 150)) + "x24";
    const std::string fd = std::to_string(fds[1]);
    std::vector<const char*> argv = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                                     screen.c_str(), "-nolisten", "tcp",
                                     // no reset when the probing client leaves
                                     "-noreset", nullptr};
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return std::string("cannot start Xvfb: ") + strerror(errno);
    if (pid == 0) {
        // The server dies with this process, however it ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
        fcntl(fds[1], F_SETFD, 0);
        const int devnull = open("/dev/null", O_RDWR);
        dup2(devnull, STDIN_FILENO);
        dup2(devnull, STDOUT_FILENO);
        dup2(devnull, STDERR_FILENO);
        execvp(argv[0], const_cast<char**>(argv.data()));
        _exit(127);
    }
    close(fds[1]);
    server = pid;
    registerChild(pid);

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
    const std::string name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
    if (!usable(name.c_str())) {
        stopPrivateDisplay();
        return "the private Xvfb on " + name + " offers no GLX";
    }
    return "";
}

void stopPrivateDisplay() {
    if (server > 0) stopChild(server);
    server = 0;
}
