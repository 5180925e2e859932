// SPDX-License-Identifier: MIT
// orbitrel-saver on a test's Xvfb, its frames counted, and the pictures it is held against:
// orbitrel-export's of the same frame, within the tolerance of two different drivers' pictures.
#ifndef ORBITREL_TESTS_SAVER_SUPPORT_H
#define ORBITREL_TESTS_SAVER_SUPPORT_H

#include "e2e/e2e.h"

#include <string>
#include <vector>

/// The saver with these arguments, on the server, killed at the end if still running.
struct Saver {
    FrameCounter frames;
    ChildProcess process;
    const XServer& server;

    Saver(const XServer& s, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {});

    /// Grabs the window until its picture is the expected one; fails the test, saying what
    /// differs, when none has come within 20 s of frame number frame.
    void expectPicture(XWindow window, const Image& expected, const std::string& what,
                       uint64_t frame = 0);
};

/// Grabs the window until its picture is the expected one; fails the test, saying what differs,
/// when none has come within the time. Returns the last picture grabbed.
Image expectWindowShows(XDisplay* dpy, XWindow window, const Image& expected,
                        const std::string& what, double seconds = 20);

/// orbitrel-export's picture of frame number frames at this size, with these figure options.
Image exportedFrame(int width, int height, int frames,
                    const std::vector<std::string>& figure = {"--freq", "5,3,7"});

/// The picture in the saver's dark look: each pixel of one of the viewer's colours (within 8 a
/// channel) in its dark counterpart.
Image darkened(const Image& white);

/// orbitrel-export's picture, darkened: what the saver draws by default.
inline Image darkFrame(int width, int height, int frames,
                       const std::vector<std::string>& figure = {"--freq", "5,3,7"}) {
    return darkened(exportedFrame(width, height, frames, figure));
}

/// Pixels that differ at all, and pixels with no match within one pixel, each counted both
/// ways; a channel within 8 matches.
struct Difference {
    long any = 0, far = 0;
    /// Within what two rasterizers of the same scene give: a line that ends a pixel apart, a
    /// tie between an outline and a fill broken the other way.
    bool small(long pixels) const { return any <= pixels * 3 / 1000 && far <= pixels / 2000; }
};
Difference difference(const Image& a, const Image& b);

/// User and system time of the process and all its threads, in seconds.
double processSeconds(pid_t pid);

#endif
