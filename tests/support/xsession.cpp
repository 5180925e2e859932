// SPDX-License-Identifier: MIT
#include "xsession.h"

#include <X11/Xlib.h>

#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <thread>

// Runs programs and a private X server for end-to-end tests, then drives and photographs the
// windows on that server. A command is forked and executed by ChildProcess, whose wait methods
// share one reaped flag and one raw status. XServer starts Xvfb as such a child, learns its
// display number through a pipe and opens the Xlib connection that the window functions take as
// dpy. Key input goes another way: xdotool runs as a separate process, pointed at the server by
// DISPLAY.
extern char** environ;

void sleepSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The argument and environment arrays are built before the fork and point into strings that live
// until the exec, so the child has only its descriptors to arrange.
ChildProcess::ChildProcess(const std::vector<std::string>& argv,
                           const std::vector<std::string>& env, bool quiet, int keepFd) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; e++) environment.emplace_back(*e);
    for (const std::string& e : env) {
        // The key keeps its '=', so DISPLAY=:5 replaces an inherited DISPLAY=:0 but leaves a
        // longer name such as DISPLAYS=1 alone. A key given twice in env keeps its last value, as
        // earlier additions are searched too.
        const std::string key = e.substr(0, e.find('=') + 1);
        for (std::string& old : environment)
            if (old.compare(0, key.size(), key) == 0) old.clear();
        environment.push_back(e);
    }
    std::vector<char*> envp;
    // Pointers are taken only now that environment has stopped growing, since push_back can move
    // the strings. Replaced entries are empty and are left out.
    for (std::string& e : environment)
        if (!e.empty()) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    // Made before the fork: a program that is not installed says so where its output goes.
    const std::string cannotRun = argv.at(0) + ": cannot run it: is it installed?\n";

    const pid_t parent = getpid();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // The child dies with the test, however the test ends.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        // If the parent died before prctl took effect, no death signal would come; a changed
        // parent process id reveals that.
        if (getppid() != parent) _exit(127);
        // Inherited descriptors are dropped so that the child does not hold open, for instance,
        // the other end of a pipe the test is using.
        for (int fd = 3; fd < 256; fd++)
            if (fd != keepFd) close(fd);
        // The close-on-exec flag is not copied by dup2, so this descriptor vanishes at the exec
        // while the standard streams made from it stay open.
        const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
        dup2(devnull, STDIN_FILENO);
        if (quiet) {
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
        }
        // An exec returns only on failure. The name is first tried as a path, then execvpe looks a
        // bare name such as Xvfb up in PATH.
        execve(args[0], args.data(), envp.data());
        execvpe(args[0], args.data(), envp.data());
        if (write(STDERR_FILENO, cannotRun.data(), cannotRun.size()) < 0) _exit(127);
        // _exit skips the exit handlers and stream buffers that the fork copied from the test.
        _exit(127);
    }
}

ChildProcess::~ChildProcess() {
    kill();
}

bool ChildProcess::running() {
    if (reaped_) return false;
    // With WNOHANG, waitpid returns 0 while the child runs and its pid once it has ended, which
    // also reaps it. The flag keeps later calls from waiting for a pid that is gone.
    if (waitpid(pid_, &rawStatus_, WNOHANG) == pid_) reaped_ = true;
    return !reaped_;
}

std::optional<int> ChildProcess::waitExit(double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (running() && std::chrono::steady_clock::now() < end) sleepSeconds(0.01);
    // A timeout and a death by signal both give nothing here; waitStatus tells them apart.
    if (!reaped_ || !WIFEXITED(rawStatus_)) return std::nullopt;
    return WEXITSTATUS(rawStatus_);
}

std::optional<int> ChildProcess::waitStatus(double seconds) {
    waitExit(seconds);
    if (!reaped_) return std::nullopt;
    return rawStatus_;
}

void ChildProcess::kill() {
    // Calling this again, or destroying the object after the child was reaped, does nothing. A pid
    // of -1 must not reach ::kill, where it addresses every process the test may signal.
    if (pid_ <= 0 || reaped_) return;
    ::kill(pid_, SIGTERM);
    if (waitExit(2.0)) return;
    ::kill(pid_, SIGKILL);
    waitpid(pid_, &rawStatus_, 0);
    reaped_ = true;
}

int runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ChildProcess child(argv, env, true);
    const std::optional<int> status = child.waitExit(30);
    // A timeout or a death by signal becomes -1, which no exit status can equal. A command still
    // running after 30 seconds is stopped by child's destructor.
    return status ? *status : -1;
}

// The timeout applies to each byte, not to the whole number. The bytes "99" and a newline give
// ":99"; end of file without a digit throws.
std::string readDisplayName(int fd, int timeoutMs) {
    std::string number;
    pollfd p = {fd, POLLIN, 0};
    char c;
    while (poll(&p, 1, timeoutMs) > 0 && read(fd, &c, 1) == 1 && c != '\n') number += c;
    close(fd);
    if (number.empty()) throw std::runtime_error("Xvfb did not start");
    return ":" + number;
}

XServer::XServer(int width, int height, const std::vector<std::string>& extra) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    // -displayfd makes Xvfb choose a free display number and report it once it accepts clients.
    std::vector<std::string> argv = {
        "Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", screen, "-nolisten", "tcp"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    server_.emplace(argv, std::vector<std::string>{}, true, fds[1]);
    // The test's own copy of the write end must go, or an Xvfb that dies early would not show as
    // end of file and the read would wait out its timeout.
    close(fds[1]);
    name_ = readDisplayName(fds[0], 10000);
    dpy_ = XOpenDisplay(name_.c_str());
    // When a constructor throws, its destructor does not run, but the server_ member is still
    // destroyed and stops Xvfb.
    if (!dpy_) throw std::runtime_error("cannot open " + name_);
}

XServer::~XServer() {
    // The connection closes while the server still lives, because Xlib by default ends the whole
    // process when it loses its server.
    if (dpy_) XCloseDisplay(dpy_);
    server_.reset();
}

std::string windowTitle(XDisplay* dpy, XWindow w) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(dpy, w, &name) && name) {
        title = name;
        XFree(name);
    }
    return title;
}

XWindow findWindow(XDisplay* dpy, const std::string& title, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        Window found = 0;
        // XQueryTree lists direct children only, so the window must be a child of the root. The
        // loop tests the time last and so searches at least once, even for zero seconds.
        if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
            for (unsigned i = 0; i < count && !found; i++) {
                XWindowAttributes a;
                if (XGetWindowAttributes(dpy, children[i], &a) && a.map_state == IsViewable &&
                    windowTitle(dpy, children[i]) == title)
                    found = children[i];
            }
            if (children) XFree(children);
        }
        if (found) return found;
        sleepSeconds(0.05);
    } while (std::chrono::steady_clock::now() < end);
    return 0;
}

Geometry windowGeometry(XDisplay* dpy, XWindow w) {
    XWindowAttributes a = {};
    XGetWindowAttributes(dpy, w, &a);
    int x = 0, y = 0;
    Window child;
    // The attributes give a position relative to the parent; translating the window's own corner
    // (0, 0) gives it relative to the root.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    return {x, y, a.width, a.height};
}

Image grab(XDisplay* dpy, XWindow w) {
    // Requests already sent on this connection are carried out before the picture is read.
    XSync(dpy, False);
    const Geometry g = windowGeometry(dpy, w);
    Image image;
    // Two failed grabs would compare equal: a failure is the test's, never an empty picture.
    XImage* x = g.width > 0 && g.height > 0 ? XGetImage(dpy, w, 0, 0, unsigned(g.width),
                                                        unsigned(g.height), AllPlanes, ZPixmap)
                                            : nullptr;
    if (!x) throw std::runtime_error("cannot grab window " + std::to_string(w));
    image.width = g.width;
    image.height = g.height;
    image.rgb.resize(size_t(g.width) * g.height);
    for (int row = 0; row < g.height; row++)
        for (int col = 0; col < g.width; col++)
            image.rgb[size_t(row) * g.width + col] = XGetPixel(x, col, row) & 0xFFFFFF;
    XDestroyImage(x);
    return image;
}

void Image::writePpm(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    for (uint32_t p : rgb) {
        // Each cast keeps the low eight bits, so 0x102030 is written as the bytes 0x10, 0x20,
        // 0x30.
        const char bytes[3] = {char(p >> 16), char(p >> 8), char(p)};
        out.write(bytes, 3);
    }
}

void sendKeys(const XServer& server, XWindow w, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"key", "--window", std::to_string(w)};
    args.insert(args.end(), keys.begin(), keys.end());
    xdotool(server, args);
}

int xdotoolStatus(const XServer& server, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, {server.envDisplay()});
}

void xdotool(const XServer& server, const std::vector<std::string>& args) {
    const int status = xdotoolStatus(server, args);
    if (status != 0) {
        std::string command = "xdotool";
        for (const std::string& a : args) command += " " + a;
        throw std::runtime_error(command + " ended with status " + std::to_string(status));
    }
}

void resizeWindow(XDisplay* dpy, XWindow w, int width, int height) {
    XResizeWindow(dpy, w, unsigned(width), unsigned(height));
    // XSync returns once the server has processed the resize; the client that owns the window may
    // not have reacted yet.
    XSync(dpy, False);
}

void mapWindow(XDisplay* dpy, XWindow w, bool mapped) {
    if (mapped)
        XMapWindow(dpy, w);
    else
        XUnmapWindow(dpy, w);
    XSync(dpy, False);
}

void sendConfigureNotify(XDisplay* dpy, XWindow w, int width, int height) {
    // The event carries the real position, so only the size it reports differs. The window itself
    // is not resized, and windowGeometry still returns its actual size.
    const Geometry g = windowGeometry(dpy, w);
    XEvent e = {};
    e.xconfigure.type = ConfigureNotify;
    e.xconfigure.display = dpy;
    e.xconfigure.event = w;
    e.xconfigure.window = w;
    e.xconfigure.x = g.x;
    e.xconfigure.y = g.y;
    e.xconfigure.width = width;
    e.xconfigure.height = height;
    XSendEvent(dpy, w, False, StructureNotifyMask, &e);
    XSync(dpy, False);
}

long residentKiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.compare(0, 6, "VmRSS:") == 0) return std::stol(line.substr(6));
    return -1;
}
