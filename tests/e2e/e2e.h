// What the end-to-end tests share: the viewer running in its own Xvfb, its colours, and where
// the initial camera puts a point of the scene.
#ifndef ORBITREL_TESTS_E2E_H
#define ORBITREL_TESTS_E2E_H

#include "support/xsession.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>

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

/// The viewer on its own Xvfb, found by its title; stopped with the server at the end. env is
/// added to the viewer's environment; wrapper, if any, runs the viewer (valgrind, say).
struct Viewer {
    XServer server;
    ChildProcess process;
    XWindow window;

    explicit Viewer(const std::vector<std::string>& env = {},
                    const std::vector<std::string>& wrapper = {}, double startSeconds = 20)
        : process(command(wrapper), environment(env)),
          window(findWindow(server.display(), kTitle, startSeconds)) {
        if (!window) throw std::runtime_error("the viewer's window did not appear");
    }
    XDisplay* dpy() const { return server.display(); }

    /// The first screenshot that shows more than the background.
    Image waitForPicture(double seconds = 20) {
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

  private:
    static std::vector<std::string> command(std::vector<std::string> wrapper) {
        wrapper.push_back(ORBITREL_BINARY);
        return wrapper;
    }
    std::vector<std::string> environment(std::vector<std::string> env) const {
        env.push_back(server.envDisplay());
        return env;
    }
};

#endif
