// SPDX-License-Identifier: MIT
// orbitrel-saver under Xvfb: where it draws, against orbitrel-export's picture of the same
// frame; a resize; its end on signals and on its window's end; its sleep between frames.
#include "saver_support.h"

#include "export/export_support.h"
#include "fps_text.h"
#include "top_view.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <regex>

namespace {

/// A window of the test's own, of the default visual, mapped; its id in hexadecimal.
struct TestWindow {
    XDisplay* dpy;
    XWindow id;
    TestWindow(XDisplay* d, int width, int height) : dpy(d) {
        id = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 30, 20, unsigned(width),
                                 unsigned(height), 0, BlackPixel(dpy, 0), WhitePixel(dpy, 0));
        XMapWindow(dpy, id);
        XSync(dpy, False);
    }
    std::string hex() const {
        char text[24];
        std::snprintf(text, sizeof text, "0x%lx", id);
        return text;
    }
};

// A minute between frames: what the test sees is the first frame, or the one a resize asks for.
const std::vector<std::string> kStill = {"-freq", "5,3,7", "-delay", "60000000"};

/// A case's words as a test's name: letters and digits, each word capitalized.
std::string caseName(const std::string& what) {
    std::string name;
    bool up = true;
    for (const char c : what) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            name += up ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            up = false;
        } else {
            up = true;
        }
    }
    return name;
}

std::vector<std::string> with(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

struct Placement {
    const char* what;
    std::vector<std::string> args;  // ID and DECIMAL stand for the window's id
    bool named;                     // the window's id in XSCREENSAVER_WINDOW
};
void PrintTo(const Placement& c, std::ostream* os) {
    *os << c.what;
}

class SaverPlacement : public ::testing::TestWithParam<Placement> {};

// Each way of naming the window draws the figure into it, at its size, without moving or
// resizing it.
TEST_P(SaverPlacement, DrawsTheExportedFrameIntoTheWindow) {
    const Placement& p = GetParam();
    XServer server;
    TestWindow window(server.display(), 400, 300);
    std::vector<std::string> args;
    for (const std::string& a : p.args)
        args.push_back(a == "ID" ? window.hex() : a == "DECIMAL" ? std::to_string(window.id) : a);
    std::vector<std::string> env = {"XSCREENSAVER_WINDOW=" + (p.named ? window.hex() : "")};
    Saver saver(server, with(args, kStill), env);
    saver.expectPicture(window.id, darkFrame(400, 300, 0), p.what);
    const Geometry g = windowGeometry(server.display(), window.id);
    EXPECT_EQ(g.x, 30);
    EXPECT_EQ(g.y, 20);
    EXPECT_EQ(g.width, 400);
    EXPECT_EQ(g.height, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaverPlacement,
    ::testing::Values(Placement{"-window-id in hexadecimal", {"-window-id", "ID"}, false},
                      Placement{"-window-id in decimal", {"-window-id", "DECIMAL"}, false},
                      Placement{"-root with XSCREENSAVER_WINDOW", {"-root"}, true},
                      Placement{"XSCREENSAVER_WINDOW alone", {}, true},
                      Placement{"-window-id over XSCREENSAVER_WINDOW", {"-window-id", "ID"}, true}),
    [](const auto& info) { return caseName(info.param.what); });

// -white draws the viewer's own look, as the export tool draws it, in a given window and in one
// of its own, which starts white.
TEST(SaverEndToEnd, WhiteIsTheViewersLook) {
    XServer server;
    TestWindow window(server.display(), 400, 300);
    Saver given(server, with({"-window-id", window.hex(), "-white"}, kStill));
    given.expectPicture(window.id, exportedFrame(400, 300, 0), "-white in a given window");
    Saver own(server, with({"-window", "-white"}, kStill));
    const XWindow ownWindow = findWindow(server.display(), "orbitrel-saver", 20);
    ASSERT_NE(ownWindow, 0u);
    own.expectPicture(ownWindow, exportedFrame(640, 480, 0), "-white in its own window");
}

TEST(SaverEndToEnd, RootDrawsOnTheRootWindow) {
    XServer server(640, 480);
    Saver saver(server, with({"-root"}, kStill), {"XSCREENSAVER_WINDOW="});
    saver.expectPicture(DefaultRootWindow(server.display()), darkFrame(640, 480, 0), "-root");
    // Dark: a black screen, and nothing of the viewer's white or its pale fills.
    const Image shot = grab(server.display(), DefaultRootWindow(server.display()));
    EXPECT_GT(std::count(shot.rgb.begin(), shot.rgb.end(), kBlack), long(shot.rgb.size()) * 3 / 4);
    EXPECT_EQ(
        std::count_if(shot.rgb.begin(), shot.rgb.end(),
                      [](uint32_t p) { return p == kWhite || isPaleRed(p) || isPaleBlue(p); }),
        0);
}

// The next frame comes at once at the new size, with the viewer's projection for it.
TEST(SaverEndToEnd, FollowsTheWindowsSize) {
    XServer server;
    TestWindow window(server.display(), 400, 300);
    Saver saver(server, with({"-window-id", window.hex()}, kStill));
    saver.expectPicture(window.id, darkFrame(400, 300, 0), "before the resize");
    resizeWindow(server.display(), window.id, 560, 240);
    saver.expectPicture(window.id, darkFrame(560, 240, 1), "after the resize");
}

// A window that lost its picture (unmapped and mapped again) gets the next frame at once,
// however long the delay.
TEST(SaverEndToEnd, RedrawsALostPicture) {
    XServer server;
    TestWindow window(server.display(), 400, 300);
    Saver saver(server, with({"-window-id", window.hex()}, kStill));
    saver.expectPicture(window.id, darkFrame(400, 300, 0), "first");
    mapWindow(server.display(), window.id, false);
    mapWindow(server.display(), window.id, true);
    saver.expectPicture(window.id, darkFrame(400, 300, 1), "mapped again", 1);
    EXPECT_EQ(saver.frames.frames(), 2u);
}

struct Density {
    const char* what;
    std::vector<std::string> server;  // Xvfb's options
    const char* resources;            // the root window's RESOURCE_MANAGER, or none
    int scale;                        // the line widths' factor it must take
};
void PrintTo(const Density& c, std::ostream* os) {
    *os << c.what;
}

class SaverDensity : public ::testing::TestWithParam<Density> {};

// At twice 96 dpi, from Xft.dpi or from the screen's millimetres, the picture of a window twice
// the size, with lines twice as wide, is what orbitrel-export draws at scale 2; Xft.dpi wins.
TEST_P(SaverDensity, ScalesLinesToTheScreen) {
    const Density& d = GetParam();
    XServer server(1280, 1024, d.server);
    if (d.resources) {
        const std::string text = d.resources;
        XChangeProperty(server.display(), DefaultRootWindow(server.display()), XA_RESOURCE_MANAGER,
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
    }
    TestWindow window(server.display(), 640, 480);
    Saver saver(server, with({"-window-id", window.hex()}, kStill));
    const std::vector<std::string> figure = {"--freq", "5,3,7", "--scale", std::to_string(d.scale)};
    saver.expectPicture(window.id, darkFrame(640 / d.scale, 480 / d.scale, 0, figure), d.what);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaverDensity,
    ::testing::Values(Density{"Xft.dpi 192", {}, "Xft.dpi:\t192\n", 2},
                      Density{"Xvfb -dpi 192", {"-dpi", "192"}, nullptr, 2},
                      Density{
                          "Xft.dpi 96 on a 192 dpi screen", {"-dpi", "192"}, "Xft.dpi:\t96\n", 1},
                      Density{"Xft.dpi 120, rounded down", {}, "Xft.dpi:\t120\n", 1},
                      Density{"Xft.dpi 144, rounded up", {}, "Xft.dpi:\t144\n", 2}),
    [](const auto& info) { return caseName(info.param.what); });

Image figureOn(XDisplay* dpy, XWindow window);

// -seed gives the figure that the same seed and r give the export tool.
TEST(SaverEndToEnd, SeedChoosesTheFigure) {
    XServer server;
    TestWindow window(server.display(), 400, 300);
    Saver saver(server, {"-window-id", window.hex(), "-seed", "42", "-delay", "60000000"});
    saver.expectPicture(window.id, darkFrame(400, 300, 0, {"--seed", "42", "--keys", "r"}),
                        "-seed 42");
}

struct TopView {
    const char* what;
    int width, height;
};

void PrintTo(const TopView& c, std::ostream* os) {
    *os << c.what;
}

class SaverTopView : public ::testing::TestWithParam<TopView> {};

// From above, on a window of any shape, the box is a 4:3 rectangle in the middle, filling the
// height (or on a narrow window the width) less the figure's reach out of it, and nothing of
// the figure touches the window's edge. Seed 10's first frame has a ribbon's corner further out
// of the box than the marker reaches, where the curve turns sharply.
TEST_P(SaverTopView, KeepsTheFiguresProportions) {
    const TopView& v = GetParam();
    XServer server(std::max(1280, v.width + 60), std::max(1024, v.height + 40));
    TestWindow window(server.display(), v.width, v.height);
    Saver saver(server, {"-window-id", window.hex(), "-view", "2", "-seed", "10", "-cycle", "0",
                         "-delay", "60000000"});
    ASSERT_TRUE(saver.frames.waitBeyond(0));
    const Image shot = figureOn(server.display(), window.id);
    const uint32_t box = 0x666666;  // the dark look's grey
    int left = shot.width, right = -1, top = shot.height, bottom = -1;
    long atEdge = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const uint32_t p = shot.at(x, y);
            if (p == box) {
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
            const bool edge = x < 2 || y < 2 || x >= shot.width - 2 || y >= shot.height - 2;
            atEdge += edge && p != kBlack;
        }
    ASSERT_GE(right, 0) << v.what << ": no box";
    const double w = right - left + 1, h = bottom - top + 1;
    // The box's lines, a pixel wide, end within a pixel of their exact place.
    EXPECT_NEAR(w / h, 4.0 / 3, 3 / h) << v.what << ": " << w << "x" << h;
    EXPECT_NEAR(left + right, shot.width - 1, 2) << v.what;
    EXPECT_NEAR(top + bottom, shot.height - 1, 2) << v.what;
    // The viewer's box of 4 by 3 and its figure's reach out of the box.
    const double reach = topViewReach(0.4, 1, 0.1);
    const bool wide = double(v.width) / v.height > (4 + reach) / (3 + reach);
    if (wide)
        EXPECT_NEAR(h, v.height * 3 / (3 + reach), 2) << v.what;
    else
        EXPECT_NEAR(w, v.width * 4 / (4 + reach), 2) << v.what;
    EXPECT_EQ(atEdge, 0) << v.what << ": the figure reaches the window's edge";
}

INSTANTIATE_TEST_SUITE_P(Shapes, SaverTopView,
                         ::testing::Values(TopView{"1920x1080", 1920, 1080},
                                           TopView{"portrait", 540, 960}, TopView{"4:3", 640, 480},
                                           TopView{"settings preview", 300, 210}),
                         [](const auto& info) { return caseName(info.param.what); });

// A cycle draws new frequencies as r does and shows them at once, whatever the delay: frame 1
// is the exported frame after a space (frame 0, the given figure) and r, frame 2 after another
// r, frame 3 after a third. Between the cycles it sleeps: the third cycle's frame comes no sooner
// than 3 s after the start, and the process has used less than a tenth of the time.
TEST(SaverEndToEnd, CyclesDrawNewFiguresAndSleepBetween) {
    XServer server;
    TestWindow window(server.display(), 400, 300);
    const auto start = std::chrono::steady_clock::now();
    Saver saver(server, {"-window-id", window.hex(), "-freq", "5,3,7", "-seed", "42", "-cycle", "1",
                         "-delay", "60000000"});
    saver.expectPicture(window.id, darkFrame(400, 300, 0), "the given figure");
    const std::vector<std::string> figure = {"--freq", "5,3,7", "--seed", "42", "--keys"};
    saver.expectPicture(window.id, darkFrame(400, 300, 0, with(figure, {" r"})), "first cycle", 1);
    saver.expectPicture(window.id, darkFrame(400, 300, 0, with(figure, {" r r"})), "second cycle",
                        2);
    ASSERT_TRUE(saver.frames.waitBeyond(3)) << "no third cycle";
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = processSeconds(saver.process.pid());
    EXPECT_GE(wall, 3.0) << "the third cycle's frame came early";
    EXPECT_LT(cpu, wall / 10) << cpu << " s of processor time in " << wall << " s";
    expectWindowShows(server.display(), window.id, darkFrame(400, 300, 0, with(figure, {" r r r"})),
                      "third cycle");
}

struct Ending {
    const char* what;
    int signal;  // 0: the window is destroyed
};
void PrintTo(const Ending& c, std::ostream* os) {
    *os << c.what;
}

class SaverEnding : public ::testing::TestWithParam<Ending> {};

// With a minute to the next frame, an end that comes at all within seconds came from the sleep
// itself; by a signal the process dies of it, once it has let the window go.
TEST_P(SaverEnding, EndsWhileItSleeps) {
    const Ending& e = GetParam();
    XServer server;
    TestWindow window(server.display(), 320, 240);
    Saver saver(server, with({"-window-id", window.hex()}, kStill));
    ASSERT_TRUE(saver.frames.waitBeyond(0)) << "no frame";
    if (e.signal) {
        ::kill(saver.process.pid(), e.signal);
    } else {
        XDestroyWindow(server.display(), window.id);
        XSync(server.display(), False);
    }
    const std::optional<int> status = saver.process.waitStatus(10);
    ASSERT_TRUE(status) << e.what << ": still running 10 s later";
    if (e.signal) {
        EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == e.signal) << e.what;
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << e.what;
    }
    EXPECT_EQ(saver.frames.frames(), 1u) << e.what << ": it drew on its way out";
}

INSTANTIATE_TEST_SUITE_P(Ways, SaverEnding,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGINT", SIGINT},
                                           Ending{"SIGHUP", SIGHUP},
                                           Ending{"the window destroyed", 0}),
                         [](const auto& info) { return caseName(info.param.what); });

/// Stops the X server until it goes out of scope.
struct StoppedServer {
    pid_t pid;
    explicit StoppedServer(const XServer& server) : pid(server.pid()) { ::kill(pid, SIGSTOP); }
    ~StoppedServer() { ::kill(pid, SIGCONT); }
};

/// Whether the process's main thread waits in poll(2), as Xlib's XCB does for a server's
/// reply or room on the connection; its own sleep between frames is a ppoll(2).
bool waitsInXlib(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    return in >> number && number == SYS_poll;
}

class SaverStoppedServer : public ::testing::TestWithParam<Ending> {};

// With the server stopped (kill -STOP, as a hung server) the module waits inside Xlib, in the
// middle of a frame; a signal ends it there, and the server, continued, takes the window back.
TEST_P(SaverStoppedServer, EndsAtOnce) {
    const Ending& e = GetParam();
    XServer server(640, 480);
    Saver saver(server, {"-root", "-freq", "5,3,7", "-delay", "0"}, {"XSCREENSAVER_WINDOW="});
    ASSERT_TRUE(saver.frames.waitBeyond(2)) << "no frames";
    const int exited = int(syscall(SYS_pidfd_open, saver.process.pid(), 0));
    ASSERT_GE(exited, 0) << "pidfd_open";
    {
        StoppedServer stopped(server);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!waitsInXlib(saver.process.pid()) && std::chrono::steady_clock::now() < end)
            sleepSeconds(0.005);
        ASSERT_TRUE(waitsInXlib(saver.process.pid())) << "it never waited on the server";
        const auto sent = std::chrono::steady_clock::now();
        ::kill(saver.process.pid(), e.signal);
        pollfd p = {exited, POLLIN, 0};
        const bool gone = poll(&p, 1, 10000) == 1;
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - sent)
                .count();
        ASSERT_TRUE(gone) << e.what << ": still running 10 s later, the server stopped";
        RecordProperty("milliseconds", std::to_string(ms));
        std::printf("%s with the server stopped: gone after %.2f ms\n", e.what, ms);
        // A bound a loaded machine meets: the fault kept it until the server went on.
        EXPECT_LT(ms, 2000) << e.what;
    }
    close(exited);
    const std::optional<int> status = saver.process.waitStatus(10);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == e.signal) << e.what;
}

INSTANTIATE_TEST_SUITE_P(Ways, SaverStoppedServer,
                         ::testing::Values(Ending{"SIGTERM", SIGTERM}, Ending{"SIGINT", SIGINT},
                                           Ending{"SIGHUP", SIGHUP}),
                         [](const auto& info) { return caseName(info.param.what); });

/// The window's picture once the figure shows in it: the module's first frame, which it draws
/// with one request.
Image figureOn(XDisplay* dpy, XWindow window) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Image shot;
    do {
        shot = grab(dpy, window);
        if (!shot.rgb.empty() && std::count(shot.rgb.begin(), shot.rgb.end(), shot.rgb[0]) <
                                     long(shot.rgb.size()) * 99 / 100)
            return shot;
        sleepSeconds(0.02);
    } while (std::chrono::steady_clock::now() < end);
    ADD_FAILURE() << "no figure on window " << window;
    return shot;
}

// Three screens, a module on each started at once, as XScreenSaver starts them, without
// -seed: the figures are not all the same. (Each pair shares its random frequencies once in
// 2184 starts; all three, once in 2184 squared.)
TEST(SaverEndToEnd, ScreensStartedTogetherDrawFiguresOfTheirOwn) {
    XServer server(320, 240, {"-screen", "1", "320x240x24", "-screen", "2", "320x240x24"});
    std::vector<std::unique_ptr<Saver>> savers;
    for (int screen = 0; screen < 3; screen++)
        savers.push_back(std::make_unique<Saver>(
            server,
            std::vector<std::string>{"-root", "-display",
                                     server.name() + "." + std::to_string(screen), "-delay",
                                     "60000000", "-cycle", "0"},
            std::vector<std::string>{"XSCREENSAVER_WINDOW="}));
    std::vector<Image> shots;
    for (int screen = 0; screen < 3; screen++) {
        ASSERT_TRUE(savers[size_t(screen)]->frames.waitBeyond(0)) << "no frame on " << screen;
        shots.push_back(figureOn(server.display(), RootWindow(server.display(), screen)));
    }
    EXPECT_FALSE(shots[0] == shots[1] && shots[1] == shots[2]) << "the same figure on all three";
}

// A window destroyed while frames come and go, drawing and all, ends it as well.
TEST(SaverEndToEnd, EndsWhenItsWindowGoesWhileAnimating) {
    XServer server;
    TestWindow window(server.display(), 320, 240);
    Saver saver(server, {"-window-id", window.hex(), "-delay", "0"});
    ASSERT_TRUE(saver.frames.waitBeyond(20)) << "too few frames";
    XDestroyWindow(server.display(), window.id);
    XSync(server.display(), False);
    const std::optional<int> status = saver.process.waitStatus(10);
    ASSERT_TRUE(status) << "still running 10 s later";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}

// 500 frames at 640x480 take at least 499 frame periods, and the process's time (all its
// threads) stays below half of the wall time: a busy wait would be all of it.
TEST(SaverEndToEnd, SleepsBetweenFrames) {
    XServer server(640, 480);
    Saver saver(server, {"-root", "-freq", "5,3,7"}, {"XSCREENSAVER_WINDOW="});
    ASSERT_TRUE(saver.frames.waitBeyond(0)) << "no frame";
    const uint64_t first = saver.frames.frames();
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processSeconds(saver.process.pid());
    ASSERT_TRUE(saver.frames.waitBeyond(first + 499, 60)) << "fewer than 500 frames in a minute";
    const double cpu = processSeconds(saver.process.pid()) - cpuStart;
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(wall, 499 * 0.02 - 0.05) << "frames came faster than one in 20 ms";
    EXPECT_LT(cpu, wall / 2) << cpu << " s of processor time in " << wall << " s";
}

struct OwnWindow {
    const char* what;
    std::vector<std::string> args;
    std::string named;  // XSCREENSAVER_WINDOW
};
void PrintTo(const OwnWindow& c, std::ostream* os) {
    *os << c.what;
}

class SaverOwnWindow : public ::testing::TestWithParam<OwnWindow> {};

// With no window given, or -window over the variable, it opens a window of its own at the
// viewer's size, and ends with status 0 when that window goes.
TEST_P(SaverOwnWindow, OpensAWindowOfItsOwn) {
    const OwnWindow& o = GetParam();
    XServer server;
    TestWindow other(server.display(), 200, 100);
    XMoveWindow(server.display(), other.id, 800, 600);  // clear of the saver's window
    XSync(server.display(), False);
    const std::string named = o.named == "ID" ? other.hex() : o.named;
    Saver saver(server, with(o.args, kStill), {"XSCREENSAVER_WINDOW=" + named});
    const XWindow own = findWindow(server.display(), "orbitrel-saver", 20);
    ASSERT_NE(own, 0u) << o.what << ": no window titled orbitrel-saver";
    saver.expectPicture(own, darkFrame(640, 480, 0), o.what);
    const Image untouched = grab(server.display(), other.id);
    EXPECT_TRUE(std::all_of(untouched.rgb.begin(), untouched.rgb.end(),
                            [](uint32_t p) { return p == kWhite; }))
        << o.what << ": it drew into the other window";
    XDestroyWindow(server.display(), own);
    XSync(server.display(), False);
    const std::optional<int> status = saver.process.waitStatus(10);
    ASSERT_TRUE(status) << o.what << ": still running 10 s after its window went";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << o.what;
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaverOwnWindow,
    ::testing::Values(OwnWindow{"no option", {}, ""}, OwnWindow{"-window", {"-window"}, ""},
                      OwnWindow{"-window over XSCREENSAVER_WINDOW", {"-window"}, "ID"}),
    [](const auto& info) { return caseName(info.param.what); });

struct Refusal {
    std::vector<std::string> args;
    std::vector<std::string> env;
    int status;
    std::string error;  // standard error, whole
};

// What it cannot use ends it at once with one line naming the cause.
TEST(SaverEndToEnd, RefusesWhatItCannotUse) {
    XServer server;
    const Refusal cases[] = {
        {{"-window-id", "0x1fffff0"},
         {},
         1,
         "orbitrel-saver: no window 0x1fffff0 on the display\n"},
        {{"-root"},
         {"XSCREENSAVER_WINDOW=0xnothing"},
         1,
         "orbitrel-saver: XSCREENSAVER_WINDOW holds no window id: '0xnothing'\n"},
        {{"-root"},
         {"XSCREENSAVER_WINDOW=0x1\nforged line"},
         1,
         "orbitrel-saver: XSCREENSAVER_WINDOW holds no window id: '0x1\\nforged line'\n"},
        {{"-display", ":nonesuch"}, {}, 1, "orbitrel-saver: cannot open the display ':nonesuch'\n"},
        {{"-display", ":9\x1b[31m"},
         {},
         1,
         "orbitrel-saver: cannot open the display ':9\\x1b[31m'\n"},
        {{"-speed", "9"}, {}, 2, "orbitrel-saver: unknown option '-speed' (see -help)\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> env = {server.envDisplay(), "XSCREENSAVER_WINDOW="};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const RunResult r = run(with({ORBITREL_SAVER_BINARY}, c.args), env, 20);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.err, c.error);
        EXPECT_EQ(r.out, "");
    }
}

namespace {

/// The saver with standard error on fd, which it alone then holds.
pid_t spawnWithStderr(const std::string& display, const std::vector<std::string>& args, int fd,
                      const std::vector<std::string>& extraEnv = {}) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    std::vector<std::string> words = with({ORBITREL_SAVER_BINARY}, args);
    std::vector<std::string> env = with({"DISPLAY=" + display, "XSCREENSAVER_WINDOW="}, extraEnv);
    std::vector<char*> argv, envp;
    for (std::string& w : words) argv.push_back(w.data());
    for (std::string& e : env) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int error =
        posix_spawn(&pid, ORBITREL_SAVER_BINARY, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    return error == 0 ? pid : -1;
}

/// Text in -fps's font at this scale read from the picture's lower left corner, two lines,
/// each up to the first cell that holds no glyph; ink on a panel of the background's colour.
std::string cornerText(const Image& shot, int scale, uint32_t ink, uint32_t panel) {
    const int top = (kCornerMargin + panelSize("\n").height) * scale;  // from the bottom
    const std::string glyphs = "0123456789.:% FPSLoad";
    std::string text;
    for (int line = 0; line < 2; line++) {
        std::string read;
        for (int column = 0;; column++) {
            const auto pixel = [&](int x, int y) {
                const int px = (kCornerMargin + kPanelMargin + column * kAdvance + x) * scale;
                const int py = top - (kPanelMargin + line * kLineHeight + y) * scale;
                const int row = shot.height - py + scale / 2, col = px + scale / 2;
                if (col >= shot.width || row < 0 || row >= shot.height) return uint32_t(1);
                return shot.at(col, row);
            };
            char found = 0;
            for (const char c : glyphs) {
                bool all = true;
                for (int y = 0; y < kGlyphHeight && all; y++)
                    for (int x = 0; x < kGlyphWidth && all; x++)
                        all = pixel(x, y) == (glyphPixel(c, x, y) ? ink : panel);
                if (all) {
                    found = c;
                    break;
                }
            }
            if (!found) break;
            read += found;
        }
        text += read.substr(0, read.find_last_not_of(' ') + 1) + (line == 0 ? "\n" : "");
    }
    return text;
}

}  // namespace

struct FpsCorner {
    const char* what;
    std::vector<std::string> args;
    const char* resources;  // the root window's RESOURCE_MANAGER, or none
    int scale;              // screen pixels to a pixel of the font
    uint32_t ink, panel;
};

void PrintTo(const FpsCorner& c, std::ostream* os) {
    *os << c.what;
}

class SaverFps : public ::testing::TestWithParam<FpsCorner> {};

// -fps draws the frames a second and the load in the lower left corner, legible at any dpi: the
// test reads them from the picture, through the font, and nothing goes to standard error when it
// is no terminal (XScreenSaver's log).
TEST_P(SaverFps, DrawsTheRateInTheCorner) {
    const FpsCorner& c = GetParam();
    XServer server(640, 480);
    if (c.resources) {
        const std::string text = c.resources;
        XChangeProperty(server.display(), DefaultRootWindow(server.display()), XA_RESOURCE_MANAGER,
                        XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), int(text.size()));
        XSync(server.display(), False);
    }
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = spawnWithStderr(server.name(),
                                      with({"-root", "-fps", "-freq", "5,3,7"}, c.args), errors[1]);
    ASSERT_GT(pid, 0);
    const std::regex shown("FPS: ([0-9]+\\.[0-9])\nLoad: [0-9]+\\.[0-9]%");
    std::string text;
    std::smatch m;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    do {
        sleepSeconds(0.05);
        text = cornerText(grab(server.display(), DefaultRootWindow(server.display())), c.scale,
                          c.ink, c.panel);
    } while (!std::regex_match(text, m, shown) && std::chrono::steady_clock::now() < end);
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    char spoken[256];
    const ssize_t n = read(errors[0], spoken, sizeof spoken);
    close(errors[0]);
    ASSERT_TRUE(std::regex_match(text, m, shown)) << c.what << ": read '" << text << "'";
    const double fps = std::stod(m[1]);
    EXPECT_GT(fps, 0);
    EXPECT_LE(fps, 51);
    EXPECT_EQ(n, 0) << std::string(spoken, size_t(std::max<ssize_t>(n, 0)));
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SaverFps,
    ::testing::Values(FpsCorner{"96 dpi", {}, nullptr, 2, kWhite, kBlack},
                      FpsCorner{"144 dpi", {}, "Xft.dpi:\t144\n", 4, kWhite, kBlack},
                      FpsCorner{"192 dpi", {}, "Xft.dpi:\t192\n", 4, kWhite, kBlack},
                      FpsCorner{"288 dpi", {}, "Xft.dpi:\t288\n", 6, kWhite, kBlack},
                      FpsCorner{"white", {"-white"}, nullptr, 2, kBlack, kWhite}),
    [](const auto& info) { return caseName(info.param.what); });

// Run from a terminal, -fps prints its reports there once a second as well; at the default
// delay frames start on a 20 ms grid, so the median second holds no more than 50 of them (one
// report may read 50.2, its second ending a little early). The rate itself
// (50.0 on an idle machine; timed from each wake-up instead, 47.9) is the benchmark's to measure:
// on a machine whose every core is busy the grid loses whole frames too.
TEST(SaverEndToEnd, FpsOnATerminalAtFiftyASecond) {
    XServer server(640, 480);
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const pid_t pid = spawnWithStderr(server.name(), {"-root", "-fps", "-freq", "5,3,7"}, terminal);
    ASSERT_GT(pid, 0);
    std::string text;
    pollfd p = {master, POLLIN, 0};
    char c;
    while (std::count(text.begin(), text.end(), '\n') < 5 && poll(&p, 1, 20000) > 0 &&
           read(master, &c, 1) == 1)
        if (c != '\r') text += c;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    const std::regex report(
        "orbitrel-saver: ([0-9]+\\.[0-9]) frames a second, [0-9]+\\.[0-9] % "
        "of a processor\n");
    std::vector<double> rates;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), report);
         it != std::sregex_iterator(); ++it)
        rates.push_back(std::stod((*it)[1]));
    ASSERT_EQ(rates.size(), 5u) << text;
    std::sort(rates.begin(), rates.end());
    RecordProperty("median", std::to_string(rates[2]));
    std::printf("median %.1f frames a second of %.1f to %.1f\n", rates[2], rates[0], rates[4]);
    // Frames come (a loaded machine loses some, never most), and not faster than the grid.
    EXPECT_GE(rates[2], 25.0) << text;
    EXPECT_LE(rates[2], 50.1) << text;
}

// The X server gone (killed) ends it with one line and status 1, while it sleeps.
TEST(SaverEndToEnd, EndsWhenTheConnectionIsLost) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ChildProcess xvfb({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "320x240x24",
                       "-nolisten", "tcp"},
                      {}, true, fds[1]);
    close(fds[1]);
    const std::string display = readDisplayName(fds[0], 10000);
    FrameCounter frames;
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = spawnWithStderr(display, with({"-root"}, kStill), errors[1], frames.env());
    ASSERT_GT(pid, 0);
    const int exited = int(syscall(SYS_pidfd_open, pid, 0));
    ASSERT_GE(exited, 0) << "pidfd_open";
    ASSERT_TRUE(frames.waitBeyond(0)) << "no frame";
    ::kill(xvfb.pid(), SIGKILL);
    pollfd gone = {exited, POLLIN, 0};
    if (poll(&gone, 1, 10000) != 1) ::kill(pid, SIGKILL);
    close(exited);
    int status = 0;
    waitpid(pid, &status, 0);
    std::string text;
    char c;
    while (read(errors[0], &c, 1) == 1) text += c;
    close(errors[0]);
    ASSERT_TRUE(WIFEXITED(status)) << "still running 10 s after the server went";
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text, "orbitrel-saver: lost the connection to the X server\n");
}

// A window whose visual has no OpenGL (a screen of 8 bits beside one of 24, where GLX is) is
// refused with one line naming the window and the visual.
TEST(SaverEndToEnd, RefusesAVisualWithoutOpenGL) {
    XServer server(320, 240, {"-screen", "1", "320x240x8"});
    const RunResult r = run({ORBITREL_SAVER_BINARY, "-root", "-display", server.name() + ".1"},
                            {"XSCREENSAVER_WINDOW="}, 20);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(std::regex_match(
        r.err, std::regex("orbitrel-saver: window 0x[0-9a-f]+ has a visual without OpenGL "
                          "\\(0x[0-9a-f]+\\)\n")))
        << r.err;
}

// Its own window closed as a window manager closes it, by WM_DELETE_WINDOW, ends it with
// status 0.
TEST(SaverEndToEnd, EndsWhenTheWindowManagerClosesItsWindow) {
    XServer server;
    Saver saver(server, with({"-window"}, kStill), {"XSCREENSAVER_WINDOW="});
    const XWindow own = findWindow(server.display(), "orbitrel-saver", 20);
    ASSERT_NE(own, 0u);
    ASSERT_TRUE(saver.frames.waitBeyond(0)) << "no frame";
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = own;
    e.xclient.message_type = XInternAtom(server.display(), "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(server.display(), "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(server.display(), own, False, NoEventMask, &e);
    XSync(server.display(), False);
    const std::optional<int> status = saver.process.waitStatus(10);
    ASSERT_TRUE(status) << "still running 10 s after its window was closed";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
}
