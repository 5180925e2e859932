// SPDX-License-Identifier: MIT
// The real binary through a long, hostile session: random keys, resizes down to 1 by 1 and a
// zero height, unmaps and maps, mouse clicks and drags. It must stay alive, keep drawing, hold
// its memory and still quit on "q"; a short run under valgrind's memcheck must be clean.
#include "e2e.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>

namespace {

double envSeconds(const char* name, double fallback) {
    const char* value = std::getenv(name);
    return value ? std::atof(value) : fallback;
}

// Every key code from 0 to 255 that X can deliver, but "q", and special keys. Codes 128 to 159
// have no keysym; the frame tests call the keyboard callback with those directly.
std::vector<std::string> hostileKeys() {
    std::vector<std::string> keys = {
        "ctrl+at",          "ctrl+bracketleft", "ctrl+backslash", "ctrl+bracketright",
        "ctrl+asciicircum", "ctrl+underscore",  "BackSpace",      "Tab",
        "Return",           "Escape",           "Delete"};
    for (char c = 'a'; c <= 'z'; c++) keys.push_back(std::string("ctrl+") + c);
    char name[16];
    for (int code = 32; code <= 255; code++) {
        if (code == 'q' || (code >= 127 && code < 160)) continue;
        std::snprintf(name, sizeof name, "0x%04x", code);
        keys.push_back(name);
    }
    for (int f = 1; f <= 12; f++) keys.push_back("F" + std::to_string(f));
    for (const char* special : {"Up", "Down", "Left", "Right", "Home", "End", "Prior", "Next",
                                "Insert", "shift+Tab", "alt+x", "super+a", "Menu"})
        keys.push_back(special);
    return keys;
}

// What the viewer shows: frames coming on their own, or none.
enum class Motion { animating, paused };

// More frames in a row than the events already queued can draw when paused (a burst of up to
// ten spaces, a resize, an expose): only the animation goes on that long.
constexpr uint64_t kRunningFrames = 25;
// No frame for this long means paused: the animation draws every 20 ms, and a busy machine
// delays a frame by far less than this.
constexpr double kQuietSeconds = 2;
// Presses of a key before its missing effect counts as the viewer's fault.
constexpr int kAttempts = 4;

/// The viewer's state as its frames show it: animating once kRunningFrames more have come with
/// no gap of kQuietSeconds, paused once such a gap has passed; nothing if neither happens within
/// the time.
std::optional<Motion> watch(const FrameCounter& frames, double seconds = 60) {
    const auto now = [] { return std::chrono::steady_clock::now(); };
    const auto end = now() + std::chrono::duration<double>(seconds);
    const uint64_t first = frames.frames();
    uint64_t last = first;
    auto since = now();
    for (;;) {
        sleepSeconds(0.005);
        const uint64_t count = frames.frames();
        if (count >= first + kRunningFrames) return Motion::animating;
        if (count != last) {
            last = count;
            since = now();
        } else if (now() - since >= std::chrono::duration<double>(kQuietSeconds)) {
            return Motion::paused;
        }
        if (now() > end) return std::nullopt;
    }
}

const char* name(Motion m) {
    return m == Motion::animating ? "animating" : "paused";
}

/// Random hostile actions, and checks that read the viewer's state from its frames rather than
/// from the keys sent: a modified key (super+a) can reach the viewer as its bare key, and a key
/// can be lost on the way. A key whose effect does not show is pressed again as long as the
/// viewer still draws after an expose, which GLUT answers with a frame whatever the state; only
/// a viewer that draws nothing then, or ignores the key every time, is at fault.
class HostileSession {
  public:
    HostileSession(Viewer& viewer, uint32_t seed)
        : viewer_(viewer), rng_(seed), keys_(hostileKeys()) {}

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    void keyBurst() {
        std::vector<std::string> burst;
        for (int n = uniform(1, 10); n > 0; n--) {
            burst.push_back(keys_[size_t(uniform(0, int(keys_.size()) - 1))]);
            const std::string& key = burst.back();
            if (key == "0x007a") zoomSteps_--;  // z
            if (key == "0x005a") zoomSteps_++;  // Z
            if (key == "0x0032") topView_ = true;
            if (key == "0x0033") topView_ = false;
        }
        keysSent_ += burst.size();
        sendKeys(viewer_.server, viewer_.window, burst);
    }

    void resize() {
        const int pick = uniform(0, 3);
        if (pick == 0) {
            resizeWindow(viewer_.dpy(), viewer_.window, 1, 1);
        } else if (pick == 1) {
            sendConfigureNotify(viewer_.dpy(), viewer_.window, uniform(0, 1000), 0);
        } else {
            resizeWindow(viewer_.dpy(), viewer_.window, uniform(1, 1200), uniform(1, 900));
        }
    }

    void unmapAndMap() {
        mapWindow(viewer_.dpy(), viewer_.window, false);
        sleepSeconds(uniform(0, 100) / 1000.0);
        mapWindow(viewer_.dpy(), viewer_.window, true);
    }

    void mouse() {
        const std::string w = std::to_string(viewer_.window);
        auto at = [&] {
            return std::vector<std::string>{std::to_string(uniform(0, 640)),
                                            std::to_string(uniform(0, 480))};
        };
        std::vector<std::string> args = {"mousemove", "--window", w};
        for (const std::string& a : at()) args.push_back(a);
        const std::string button = std::to_string(uniform(1, 5));
        if (uniform(0, 1)) {
            args.insert(args.end(), {"click", button});
        } else {
            args.insert(args.end(), {"mousedown", button});
            for (int n = uniform(1, 4); n > 0; n--) {
                args.insert(args.end(), {"mousemove", "--window", w});
                for (const std::string& a : at()) args.push_back(a);
            }
            args.insert(args.end(), {"mouseup", button});
        }
        xdotool(viewer_.server, args);
    }

    void randomAction() {
        const int r = uniform(0, 99);
        if (r < 55) {
            keyBurst();
        } else if (r < 72) {
            resize();
        } else if (r < 82) {
            unmapAndMap();
        } else {
            mouse();
        }
        sleepSeconds(uniform(0, 30) / 1000.0);
    }

    /// Empty, or the fault found: in whichever state the viewer is seen, "a" pauses a running
    /// animation, space draws one frame while paused, and "a" resumes it.
    std::string checkpoint() {
        receptive();
        const std::optional<Motion> seen = watch(viewer_.frames);
        if (!seen) return "frames neither keep coming nor stop";
        std::string fault;
        if (*seen == Motion::animating) fault = press("a", Motion::paused);
        if (fault.empty()) fault = pressSpace();
        if (fault.empty()) fault = press("a", Motion::animating);
        return fault;
    }

    /// Back to the start-up size, view and zoom, mapped, with a frame drawn there even when
    /// paused, so that memory is compared in the same state: how much the driver holds for a
    /// frame depends on how much of the window it covers. Empty, or the fault found.
    std::string restore() {
        receptive();
        resizeWindow(viewer_.dpy(), viewer_.window, 640, 480);
        std::vector<std::string> keys(size_t(std::abs(zoomSteps_)), zoomSteps_ > 0 ? "z" : "Z");
        if (topView_) keys.push_back("3");
        if (!keys.empty()) viewer_.keys(keys);
        zoomSteps_ = 0;
        topView_ = false;
        // Running frames come after the keys; paused, space draws one after them.
        const std::optional<Motion> seen = watch(viewer_.frames);
        if (!seen) return "frames neither keep coming nor stop";
        return *seen == Motion::animating ? std::string() : pressSpace();
    }

    size_t keysSent() const { return keysSent_; }
    int keysLost() const { return keysLost_; }

  private:
    /// Mapped, with the pointer on it: with no window manager, keys go to the window under the
    /// pointer.
    void receptive() {
        mapWindow(viewer_.dpy(), viewer_.window, true);
        xdotool(viewer_.server,
                {"mousemove", "--window", std::to_string(viewer_.window), "0", "0"});
    }

    /// Whether the viewer draws at all: a frame after its window is unmapped and mapped again.
    bool drawsOnExpose() {
        const uint64_t before = viewer_.frames.frames();
        unmapAndMap();
        return viewer_.frames.waitBeyond(before, 20);
    }

    std::string stoppedDrawing(const std::string& key) {
        if (!viewer_.process.running()) return "the viewer ended after " + key;
        return "the viewer stopped drawing: nothing after " + key + ", nor after an expose";
    }

    std::string press(const std::string& key, Motion want) {
        for (int attempt = 0; attempt < kAttempts; attempt++) {
            viewer_.keys({key});
            const std::optional<Motion> seen = watch(viewer_.frames);
            if (seen == want) return {};
            if (!drawsOnExpose()) return stoppedDrawing(key);
            keysLost_++;
            receptive();
        }
        return "'" + key + "' pressed " + std::to_string(kAttempts) + " times, and the viewer " +
               "drawing, but never " + name(want);
    }

    std::string pressSpace() {
        for (int attempt = 0; attempt < kAttempts; attempt++) {
            const uint64_t before = viewer_.frames.frames();
            viewer_.keys({"space"});
            if (viewer_.frames.waitBeyond(before, 10)) return {};
            if (!drawsOnExpose()) return stoppedDrawing("space");
            keysLost_++;
            receptive();
        }
        return "space pressed " + std::to_string(kAttempts) + " times while paused, and the " +
               "viewer drawing after exposes, but no frame";
    }

    Viewer& viewer_;
    std::mt19937 rng_;
    std::vector<std::string> keys_;
    bool topView_ = false;
    int zoomSteps_ = 0;  // Z presses less z presses
    size_t keysSent_ = 0;
    int keysLost_ = 0;
};

TEST(SoakEndToEnd, SurvivesAMinuteOfHostileInput) {
    const double seconds = envSeconds("ORBITREL_SOAK_SECONDS", 60);
    const uint32_t seed = uint32_t(envSeconds("ORBITREL_SOAK_SEED", 20261222));
    // A fixed mmap threshold keeps glibc from moving large buffers (the window's, on each
    // resize) into the heap, where freeing them would not shrink the resident size.
    Viewer viewer({"MALLOC_MMAP_THRESHOLD_=131072"});
    const FrameCounter& swaps = viewer.frames;
    viewer.waitForPicture();
    HostileSession session(viewer, seed);

    // Warm-up: every kind of action, a large window among them, before memory is measured.
    // The resident size at the start-up size still varies by some hundred KiB with what went
    // before, so the baseline is the largest of three readings, each after a round of actions.
    resizeWindow(viewer.dpy(), viewer.window, 1200, 900);
    long residentBefore = 0;
    uint64_t heapBefore = 0;
    for (int round = 0; round < 3; round++) {
        const auto roundEnd = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (std::chrono::steady_clock::now() < roundEnd) session.randomAction();
        const std::string fault = session.restore();
        ASSERT_TRUE(fault.empty()) << "restoring: " << fault << "; seed " << seed;
        residentBefore = std::max(residentBefore, residentKiB(viewer.process.pid()));
        heapBefore = std::max(heapBefore, swaps.heapBytes());
    }
    // An unread size would pass the bounds below: -1 and 0 mean the reading failed.
    ASSERT_GT(residentBefore, 0);
    ASSERT_GT(heapBefore, 0u);

    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(seconds);
    auto checkpoint = start;
    while (std::chrono::steady_clock::now() < end) {
        session.randomAction();
        if (std::chrono::steady_clock::now() - checkpoint < std::chrono::seconds(5)) continue;
        ASSERT_TRUE(viewer.process.running()) << "seed " << seed;
        const std::string fault = session.checkpoint();
        ASSERT_TRUE(fault.empty()) << fault << "; seed " << seed;
        checkpoint = std::chrono::steady_clock::now();
    }
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::string fault = session.restore();
    ASSERT_TRUE(fault.empty()) << "restoring: " << fault << "; seed " << seed;
    const long residentAfter = residentKiB(viewer.process.pid());
    ASSERT_GT(residentAfter, 0);
    ASSERT_GT(swaps.heapBytes(), 0u);
    const uint64_t frames = swaps.frames();
    const long heapGrowth = long(swaps.heapBytes()) - long(heapBefore);
    std::cout << "soak: " << elapsed << " s, " << session.keysSent() << " keys ("
              << session.keysLost() << " lost on the way), " << frames << " frames, resident "
              << residentBefore << " KiB after warm-up, " << residentAfter
              << " KiB at the end, heap in use grew by " << heapGrowth << " bytes (seed " << seed
              << ")\n";
    RecordProperty("keys", int(session.keysSent()));
    RecordProperty("keysLost", session.keysLost());
    RecordProperty("frames", int(frames));
    RecordProperty("residentGrowthKiB", int(residentAfter - residentBefore));
    RecordProperty("heapGrowthBytes", int(heapGrowth));
    EXPECT_LT(residentAfter - residentBefore, 1024) << "resident memory grew";
    // A leak of 100 bytes a frame would pass this bound within the minute.
    EXPECT_LT(heapGrowth, 256 * 1024) << "heap in use grew";

    const std::optional<int> status = viewer.quit();
    ASSERT_TRUE(status.has_value()) << "the viewer did not end on q";
    EXPECT_EQ(*status, 255);
}

// Memcheck exits with 99 on an invalid access, a use of uninitialised memory or a definite
// leak; the suppressions name what the loader and the GL driver do on their own. The shared
// generator is never freed, but stays reachable, so it is not a definite leak.
TEST(SoakEndToEnd, ShortSessionUnderValgrindIsClean) {
    const std::string log = temporaryFile("orbitrel-memcheck");
    ASSERT_FALSE(log.empty());
    Viewer viewer(
        {},
        {"valgrind", "--keep-debuginfo=yes", "--num-callers=50", "--leak-check=full",
         "--show-leak-kinds=definite", "--errors-for-leak-kinds=definite", "--error-exitcode=99",
         "--suppressions=" ORBITREL_VALGRIND_SUPPRESSIONS, "--log-file=" + log},
        120);
    viewer.waitForPicture(120);
    viewer.keys({"a", "space", "2", "space", "3", "z", "Z", "r", "a"});
    resizeWindow(viewer.dpy(), viewer.window, 300, 200);
    sendConfigureNotify(viewer.dpy(), viewer.window, 300, 0);
    xdotool(viewer.server, {"mousemove", "--window", std::to_string(viewer.window), "50", "50",
                            "click", "1", "mousedown", "3", "mousemove", "--window",
                            std::to_string(viewer.window), "80", "60", "mouseup", "3"});
    // Animating again: a few frames drawn after all of that, at valgrind's pace.
    ASSERT_TRUE(viewer.frames.waitBeyond(viewer.frames.frames() + 3, 120));
    const std::optional<int> status = viewer.quit(120);

    std::ifstream in(log);
    const std::string report((std::istreambuf_iterator<char>(in)),
                             std::istreambuf_iterator<char>());
    std::remove(log.c_str());
    ASSERT_TRUE(status.has_value()) << "the viewer did not end on q";
    EXPECT_EQ(*status, 255) << report;
}

}  // namespace
