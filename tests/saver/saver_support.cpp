// SPDX-License-Identifier: MIT
#include "saver_support.h"

#include "export/export_support.h"
#include "look.h"

#include <unistd.h>

#include <sstream>

// Runs the saver as a child process on a test's X server and checks what a window shows against a
// picture rendered by the exporter. expectPicture waits for the frame counter to pass a frame,
// then expectWindowShows grabs the window until difference finds it close enough or time runs out.
// exportedFrame makes the reference, which darkened can recolour to the dark look. Pixels are
// compared as packed RGB with a tolerance per channel. processSeconds stands apart and reads CPU
// time from /proc.
Saver::Saver(const XServer& s, const std::vector<std::string>& args,
             const std::vector<std::string>& env)
    : process(
          [&] {
              std::vector<std::string> argv = {ORBITREL_SAVER_BINARY};
              argv.insert(argv.end(), args.begin(), args.end());
              return argv;
          }(),
          [&] {
              // frames is declared before process, so it is already built here; server is bound
              // only after process, hence s.
              std::vector<std::string> e = frames.env();
              e.push_back(s.envDisplay());
              e.insert(e.end(), env.begin(), env.end());
              return e;
          }()),
      server(s) {}

void Saver::expectPicture(XWindow window, const Image& expected, const std::string& what,
                          uint64_t frame) {
    ASSERT_TRUE(frames.waitBeyond(frame)) << what << ": no frame " << frame;
    expectWindowShows(server.display(), window, expected, what);
}

Image expectWindowShows(XDisplay* dpy, XWindow window, const Image& expected,
                        const std::string& what, double seconds) {
    Image shot;
    EXPECT_GT(expected.width, 0) << what << ": no exported picture";
    if (expected.width == 0) return shot;
    // A frame counted, or a screensaver activated, may still be on its way to the server.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Keeps the counts of the last grab of the right size; they stay 0 if the size never matched.
    Difference d;
    // At 640x480 this is 307200, so small() accepts any up to 921 and far up to 153.
    const long pixels = long(expected.width) * expected.height;
    do {
        shot = grab(dpy, window);
        if (shot.width == expected.width && shot.height == expected.height) {
            d = difference(shot, expected);
            if (d.small(pixels)) return shot;
        }
        sleepSeconds(0.02);
    } while (std::chrono::steady_clock::now() < end);
    const std::string path = temporaryFile("orbitrel-saver-shot");
    shot.writePpm(path);
    ADD_FAILURE() << what << ": the window (" << shot.width << "x" << shot.height << ", saved as "
                  << path << ") is not the exported frame (" << expected.width << "x"
                  << expected.height << "): " << d.any << " pixels differ, " << d.far
                  << " with no match a pixel away";
    return shot;
}

Image exportedFrame(int width, int height, int frames, const std::vector<std::string>& figure) {
    ScratchDir dir;
    const std::string out = dir.path("frame.png");
    std::vector<std::string> args = {"--size", std::to_string(width) + "x" + std::to_string(height),
                                     "--frames", std::to_string(frames)};
    args.insert(args.end(), figure.begin(), figure.end());
    args.push_back(out);
    const RunResult r = runExport(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // The empty image has width 0, which expectWindowShows reports at once instead of polling.
    if (r.status != 0) return {};
    return readPng(out);
}

namespace {

uint32_t bytes(const Rgb& c) {
    // Rounds to the nearest step, so 0.5 gives 128; v must lie in 0 to 1 or it spills into the
    // next channel.
    const auto byte = [](float v) { return uint32_t(std::lround(v * 255)); };
    return byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

bool within8(uint32_t p, uint32_t q) {
    for (int shift : {0, 8, 16})
        if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 8) return false;
    return true;
}

}  // namespace

Image darkened(const Image& white) {
    Image dark = white;
    for (uint32_t& p : dark.rgb)
        for (const LookColour& c : kDarkLook)
            if (within8(p, bytes(c.white))) {
                p = bytes(c.dark);
                // The first match wins; going on could recolour the new dark value again. Pixels
                // matching no entry keep their colour.
                break;
            }
    return dark;
}

namespace {

long unmatched(const Image& a, const Image& b, int radius) {
    long n = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            bool found = false;
            for (int dy = -radius; dy <= radius && !found; dy++)
                for (int dx = -radius; dx <= radius && !found; dx++) {
                    const int u = x + dx, v = y + dy;
                    // The bounds are tested first, so b.at never sees a neighbour outside the
                    // picture.
                    found = u >= 0 && v >= 0 && u < b.width && v < b.height &&
                            within8(a.at(x, y), b.at(u, v));
                }
            n += !found;
        }
    return n;
}

}  // namespace

Difference difference(const Image& a, const Image& b) {
    // Both directions count: a lone dot only in b is missed from a's side at radius 1, where its
    // background matches next door. With equal sizes, one differing pixel adds 2 to any.
    return {unmatched(a, b, 0) + unmatched(b, a, 0), unmatched(a, b, 1) + unmatched(b, a, 1)};
}

double processSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The name in brackets may hold spaces; the fields after it are numbered from 3.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    // Fields 14 and 15 are user and system ticks: 120 and 30 at 100 ticks a second give 1.5.
    for (int i = 3; i <= 15 && fields >> field; i++)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / double(sysconf(_SC_CLK_TCK));
}
