// SPDX-License-Identifier: MIT
// End-to-end support: a private Xvfb server, child processes that cannot outlive the test, and
// window lookup and screenshots through Xlib.
#ifndef ORBITREL_TESTS_XSESSION_H
#define ORBITREL_TESTS_XSESSION_H

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Xlib's own header defines macros (None, Bool, Status) that break other headers; these two
// names are all the tests need of it.
struct _XDisplay;
using XDisplay = _XDisplay;
using XWindow = unsigned long;

/// A child process, killed when the object goes away if it is still running.
class ChildProcess {
  public:
    /// quiet sends the child's output to /dev/null; keepFd stays open in the child.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 bool quiet = false, int keepFd = -1);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    /// The exit status (0 to 255), or nothing if it has not ended within the time or was killed.
    std::optional<int> waitExit(double seconds);
    /// The raw wait status (WIFSIGNALED and the rest), or nothing if it has not ended in time.
    std::optional<int> waitStatus(double seconds);
    void kill();

  private:
    pid_t pid_ = -1;
    bool reaped_ = false;
    int rawStatus_ = 0;
};

/// Runs a command to its end, its output discarded, and returns its exit status, or -1.
int runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// Reads the display number an Xvfb started with -displayfd writes to fd once it accepts
/// clients, closes fd and returns ":N"; throws when none comes within timeoutMs.
std::string readDisplayName(int fd, int timeoutMs);

/// An Xvfb server on a display number it picks itself, stopped in the destructor.
class XServer {
  public:
    /// extra: further options of Xvfb's own, such as -dpi 192.
    XServer(int width = 1280, int height = 1024, const std::vector<std::string>& extra = {});
    ~XServer();
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    const std::string& name() const { return name_; }  // ":N"
    std::string envDisplay() const { return "DISPLAY=" + name_; }
    XDisplay* display() const { return dpy_; }
    /// The Xvfb process, to stop and continue it.
    pid_t pid() const { return server_->pid(); }

  private:
    std::optional<ChildProcess> server_;
    std::string name_;
    XDisplay* dpy_ = nullptr;
};

/// The top-level window with this title, waiting for it up to the given time; 0 if none.
XWindow findWindow(XDisplay* dpy, const std::string& title, double seconds);

struct Geometry {
    int x, y, width, height;
};
Geometry windowGeometry(XDisplay* dpy, XWindow w);
std::string windowTitle(XDisplay* dpy, XWindow w);

struct Image {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;  // 0xRRGGBB, row by row from the top

    uint32_t at(int x, int y) const { return rgb[size_t(y) * width + x]; }
    bool operator==(const Image& o) const {
        return width == o.width && height == o.height && rgb == o.rgb;
    }
    void writePpm(const std::string& path) const;
};
/// The window's pixels; throws std::runtime_error when they cannot be read.
Image grab(XDisplay* dpy, XWindow w);

/// Sends key presses with xdotool (key names as xdotool takes them: "a", "space", "2").
void sendKeys(const XServer& server, XWindow w, const std::vector<std::string>& keys);
/// Runs xdotool with these arguments on the server; throws std::runtime_error unless it ends
/// with status 0, so that a key that was never sent cannot pass for one the viewer ignored.
void xdotool(const XServer& server, const std::vector<std::string>& args);
/// Runs xdotool with these arguments on the server and returns its exit status, or -1.
int xdotoolStatus(const XServer& server, const std::vector<std::string>& args);

void resizeWindow(XDisplay* dpy, XWindow w, int width, int height);
void mapWindow(XDisplay* dpy, XWindow w, bool mapped);
/// A synthetic ConfigureNotify telling the client its window now has this size; the only way
/// to show it sizes the server refuses, such as a zero height.
void sendConfigureNotify(XDisplay* dpy, XWindow w, int width, int height);

/// The process's resident set size in KiB, from /proc; -1 when it cannot be read.
long residentKiB(pid_t pid);

void sleepSeconds(double seconds);

#endif
