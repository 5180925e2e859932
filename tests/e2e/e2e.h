// SPDX-License-Identifier: MIT
// What the end-to-end tests share: the viewer running in its own Xvfb, its colours, and where
// the initial camera puts a point of the scene.
#ifndef ORBITREL_TESTS_E2E_H
#define ORBITREL_TESTS_E2E_H

#include "support/xsession.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <stdexcept>

inline constexpr const char* kTitle = "Orbitrel, Ver. 2, Sept 25, 2003, Varnholt";
inline constexpr uint32_t kWhite = 0xFFFFFF, kGrey = 0xCCCCCC, kRed = 0xFF0000, kBlue = 0x0000FF,
                          kYellow = 0xFFFF00, kBlack = 0x000000;

inline bool near(int value, int want) {
    return std::abs(value - want) <= 2;
}
inline bool isPaleRed(uint32_t p) {  // (1, 0.9, 0.9)
    return (p >> 16) == 0xFF && near((p >> 8) & 0xFF, 230) && near(p & 0xFF, 230);
}
inline bool isPaleBlue(uint32_t p) {  // (0.9, 0.9, 1)
    return near(p >> 16, 230) && near((p >> 8) & 0xFF, 230) && (p & 0xFF) == 0xFF;
}

template <class Pred>
int countNear(const Image& image, double cx, double cy, int radius, Pred pred) {
    int n = 0;
    for (int y = int(cy) - radius; y <= int(cy) + radius; y++)
        for (int x = int(cx) - radius; x <= int(cx) + radius; x++)
            if (x >= 0 && y >= 0 && x < image.width && y < image.height && pred(image.at(x, y)))
                n++;
    return n;
}

/// The start-up perspective camera on a 640 by 480 window: from (8, -12, 27) to the origin,
/// +z up, 45 degrees of field of view; the standard look-at and perspective formulas.
struct Camera {
    std::array<double, 2> project(double x, double y, double z) const {
        const double eye[3] = {8, -12, 27};
        double f[3] = {-eye[0], -eye[1], -eye[2]};
        normalize(f);
        const double up[3] = {0, 0, 1};
        double s[3] = {f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2],
                       f[0] * up[1] - f[1] * up[0]};
        normalize(s);
        const double u[3] = {s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2],
                             s[0] * f[1] - s[1] * f[0]};
        const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
        const double xe = dot(s, d), ye = dot(u, d), depth = dot(f, d);
        const double focal = 1 / std::tan(22.5 * M_PI / 180);
        const double ndcX = focal / (640.0 / 480) * xe / depth, ndcY = focal * ye / depth;
        return {(ndcX + 1) / 2 * 640, (1 - ndcY) / 2 * 480};
    }

    /// left, top, right, bottom of the box's outline on the window, with a small margin.
    std::array<int, 4> boxBounds() const {
        double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
        for (int i = 0; i < 8; i++) {
            const auto [px, py] = project(i & 1 ? 4 : -4, i & 2 ? 3 : -3, i & 4 ? 3 : -3);
            l = std::min(l, px), r = std::max(r, px), t = std::min(t, py), b = std::max(b, py);
        }
        return {int(l) - 3, int(t) - 3, int(r) + 3, int(b) + 3};
    }

    /// Whether a pixel lies more than a few pixels from the drawn axis (0 = x, 1 = y, 2 = z).
    bool awayFromAxis(int px, int py, int axis) const {
        const auto a = project(0, 0, 0);
        const auto b = project(axis == 0, axis == 1, axis == 2);
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        double t = ((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy);
        t = std::max(0.0, std::min(1.0, t));
        return std::hypot(px - (a[0] + t * dx), py - (a[1] + t * dy)) > 5;
    }

  private:
    static double dot(const double* a, const double* b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    }
    static void normalize(double* v) {
        const double m = std::sqrt(dot(v, v));
        for (int i = 0; i < 3; i++) v[i] /= m;
    }
};

/// A new empty file's path under /tmp, named from the prefix.
inline std::string temporaryFile(const std::string& prefix) {
    std::string path = "/tmp/" + prefix + "-XXXXXX";
    const int fd = mkstemp(path.data());
    if (fd >= 0) close(fd);
    return fd >= 0 ? path : std::string();
}

/// The frames the viewer has shown, as the preloaded swap counter writes them to a file.
class FrameCounter {
  public:
    FrameCounter() : path_(temporaryFile("orbitrel-swaps")) {
        if (path_.empty()) throw std::runtime_error("cannot make the frame counter's file");
    }
    ~FrameCounter() { std::remove(path_.c_str()); }
    FrameCounter(const FrameCounter&) = delete;
    FrameCounter& operator=(const FrameCounter&) = delete;

    std::vector<std::string> env() const {
        return {"LD_PRELOAD=" ORBITREL_SWAP_COUNTER, "ORBITREL_SWAP_COUNT=" + path_};
    }
    uint64_t frames() const { return read()[0]; }
    /// Bytes of heap in use at the last frame.
    uint64_t heapBytes() const { return read()[1]; }

    /// Waits until more than count frames have been shown; false if that takes longer.
    bool waitBeyond(uint64_t count, double seconds = 20) const {
        const auto end = after(seconds);
        while (frames() <= count) {
            if (std::chrono::steady_clock::now() > end) return false;
            sleepSeconds(0.005);
        }
        return true;
    }

    /// Waits until no frame has come for quiet seconds, which are 25 frame periods of the
    /// animation: then it has stopped. false if frames keep coming for longer than seconds.
    bool waitStill(double quiet = 0.5, double seconds = 20) const {
        const auto end = after(seconds);
        uint64_t last = frames();
        auto since = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - since < std::chrono::duration<double>(quiet)) {
            if (std::chrono::steady_clock::now() > end) return false;
            sleepSeconds(0.01);
            const uint64_t now = frames();
            if (now != last) last = now, since = std::chrono::steady_clock::now();
        }
        return true;
    }

  private:
    static std::chrono::steady_clock::time_point after(double seconds) {
        return std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds));
    }
    std::array<uint64_t, 2> read() const {
        std::ifstream in(path_, std::ios::binary);
        std::array<uint64_t, 2> record = {0, 0};
        in.read(reinterpret_cast<char*>(record.data()), sizeof record);
        return in ? record : std::array<uint64_t, 2>{0, 0};
    }

    std::string path_;
};

/// The viewer on its own Xvfb, found by its title, its frames counted; stopped with the server
/// at the end. env is added to the viewer's environment; wrapper, if any, runs the viewer
/// (valgrind, say). ORBITREL_E2E_VIEWER, when set, names another binary to run than the build's
/// (an installed one).
struct Viewer {
    XServer server;
    FrameCounter frames;
    ChildProcess process;
    XWindow window;

    explicit Viewer(const std::vector<std::string>& env = {},
                    const std::vector<std::string>& wrapper = {}, double startSeconds = 20)
        : process(command(wrapper), environment(env)),
          window(findWindow(server.display(), kTitle, startSeconds)) {
        if (!window) throw std::runtime_error("the viewer's window did not appear");
    }
    XDisplay* dpy() const { return server.display(); }

    void keys(const std::vector<std::string>& names) { sendKeys(server, window, names); }

    /// Presses q and returns the viewer's exit status, or nothing if it has not ended within
    /// the time. The window goes with the process, and xdotool may then fail on it: its
    /// failure counts only while the viewer is still there.
    std::optional<int> quit(double seconds = 10) {
        const int sent =
            xdotoolStatus(server, {"keydown", "--window", std::to_string(window), "q"});
        const std::optional<int> status = process.waitExit(seconds);
        if (sent != 0 && !status)
            throw std::runtime_error("xdotool could not press q: status " + std::to_string(sent));
        return status;
    }

    /// The first screenshot after the first frame that shows more than the background.
    Image waitForPicture(double seconds = 20) {
        if (!frames.waitBeyond(0, seconds)) throw std::runtime_error("the viewer drew no frame");
        Image shot;
        for (int i = 0; i < seconds * 20; i++) {
            shot = grab(dpy(), window);
            int coloured = 0;
            for (uint32_t p : shot.rgb) coloured += p != kWhite && p != 0;
            if (coloured > 1000) break;
            sleepSeconds(0.05);
        }
        return shot;
    }

    /// The picture once it has stopped changing: the server may still be copying the last frame
    /// in when its swap has returned.
    Image stillPicture(double seconds = 10) {
        Image last = grab(dpy(), window);
        for (int i = 0; i < seconds * 50; i++) {
            sleepSeconds(0.02);
            Image next = grab(dpy(), window);
            if (next == last) return next;
            last = std::move(next);
        }
        throw std::runtime_error("the picture keeps changing");
    }

  private:
    static std::vector<std::string> command(std::vector<std::string> wrapper) {
        const char* other = std::getenv("ORBITREL_E2E_VIEWER");
        if (other && *other && access(other, X_OK) != 0)
            throw std::runtime_error(std::string("ORBITREL_E2E_VIEWER: no program ") + other);
        wrapper.push_back(other && *other ? other : ORBITREL_BINARY);
        return wrapper;
    }
    std::vector<std::string> environment(std::vector<std::string> env) const {
        for (std::string e : frames.env()) {
            // A preload of the caller's stays, before the counter.
            for (const std::string& given : env)
                if (e.rfind("LD_PRELOAD=", 0) == 0 && given.rfind("LD_PRELOAD=", 0) == 0)
                    e = given + ":" + e.substr(11);
            env.push_back(e);
        }
        env.push_back(server.envDisplay());
        return env;
    }
};

#endif
