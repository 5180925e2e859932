// SPDX-License-Identifier: MIT
// orbitrel-saver: the viewer's figure as a screensaver module. It draws the viewer's frames with
// the viewer's own code into the window it is given, and between frames it sleeps on its X
// connection, for the window's changes; the signals that end it end it at once.
#include "command_line.h"
#include "fps_text.h"
#include "frame_rate.h"
#include "frame_slots.h"
#include "glut_stand_ins.h"
#include "quoted.h"
#include "screen_scale.h"
#include "start_seed.h"
#include "surface.h"
#include "top_view.h"

#include "figure.h"
#include "keyboard.h"
#include "window.h"

#include <GL/gl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

const char* const kProgram = "orbitrel-saver";
const int64_t kShortestFrame = 20000000;  // ns: the viewer's frame delay

[[noreturn]] void fail(const std::string& message, int status = 1) {
    std::fprintf(stderr, "%s: %s\n", kProgram, message.c_str());
    std::exit(status);
}

int64_t nanoseconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The viewer's projection for the window's size, but for the view from above the saver's own.
void project(int width, int height) {
    reshape(width, height);
    if (perspectiveView || height <= 0) return;
    const OrthoPlanes p = topViewPlanes(double(width) / height, boxHalfX, boxHalfY, boxHalfZ,
                                        topViewReach(markerRadius, ribbonWidth, ribbonThickness));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(p.left, p.right, p.bottom, p.top, p.near, p.far);
}

/// Where the words and XSCREENSAVER_WINDOW put the figure.
SurfaceRequest placeFigure(const SaverOptions& o) {
    SurfaceRequest request;
    request.display = o.display;
    request.dark = !o.white;
    const char* named = std::getenv("XSCREENSAVER_WINDOW");
    const bool hasNamed = named && *named;
    if (o.placement == Placement::givenWindow) {
        request.ownWindow = false;
        request.window = o.windowId;
    } else if (o.placement == Placement::screenSaver ||
               (o.placement == Placement::unstated && hasNamed)) {
        request.ownWindow = false;
        if (hasNamed) {
            const auto id = parseWindowId(named);
            if (!id) fail("XSCREENSAVER_WINDOW holds no window id: " + quoted(named));
            request.window = *id;
        } else {
            request.rootWindow = true;
        }
    }
    return request;
}

}  // namespace

int main(int argc, char** argv) {
    const ParsedSaverLine line = parseSaverLine(argc, argv);
    if (line.help) {
        std::fputs(saverUsage().c_str(), stdout);
        return 0;
    }
    if (line.version) {
        std::printf("%s %s\n", kProgram, ORBITREL_VERSION);
        return 0;
    }
    if (!line.options) fail(line.error, 2);
    const SaverOptions& o = *line.options;

    // Mesa's software rasterizer splits each frame among one thread per core, which meet at a
    // barrier every frame. The figure is light work: on a busy 15-core machine one thread drew
    // 1920x1080 at 50 frames a second on a quarter of a processor, fifteen on two thirds. The
    // pixels do not depend on it, GPU drivers ignore it, and a value of the user's own is kept.
    setenv("LP_NUM_THREADS", "1", 0);

    // SIGTERM, SIGINT and SIGHUP end it where it stands, even inside Xlib waiting on a server
    // that does not answer: the server takes back the window and the context of a connection
    // that closes. Their default action is restored whatever the starter left.
    sigset_t ending;
    sigemptyset(&ending);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&ending, s);
        signal(s, SIG_DFL);
    }
    sigprocmask(SIG_UNBLOCK, &ending, nullptr);

    const SurfaceRequest request = placeFigure(o);
    const std::string problem = openSurface(request);
    if (!problem.empty()) fail(problem);
    const double dotsPerInch = surfaceDotsPerInch();
    scaleLineWidths(float(lineScaleFor(dotsPerInch)));
    useDarkLook(!o.white);

    initGL();
    if (!o.perspective) keyboard('2', 0, 0);
    // The seed drives the first figure's draw, or with -freq the cycle's only.
    randomizer.setSeed(o.seed ? *o.seed
                              : startSeed(uint64_t(nanoseconds(CLOCK_REALTIME)), uint64_t(getpid()),
                                          surfaceWindow(), uint64_t(surfaceScreen())));
    if (o.frequencies) {
        freqX = (*o.frequencies)[0];
        freqY = (*o.frequencies)[1];
        freqZ = (*o.frequencies)[2];
    } else {
        keyboard('r', 0, 0);
    }
    project(surfaceWidth(), surfaceHeight());

    const int64_t delay = int64_t(o.delayMicroseconds) * 1000;
    const int64_t cycle = int64_t(cycleSeconds(o)) * 1000000000;
    const int64_t start = nanoseconds(CLOCK_MONOTONIC);
    // A window of its own gets its first frame once it is shown, when its first expose comes.
    int64_t next = request.ownWindow ? INT64_MAX : start;
    int64_t nextCycle = cycle > 0 ? start + cycle : 0;
    // Frames start on the grid of the first frame's due time plus whole delays; one drawn off it,
    // for a new size or a lost picture, leaves the grid where it was.
    int64_t origin = -1;
    FrameRate rate;
    // Tried from a terminal, -fps prints there too; under XScreenSaver standard error is a log.
    const bool fpsOnTerminal = isatty(STDERR_FILENO);
    bool resized = false, exposed = false;
    int64_t lastStart = start - delay;
    for (;;) {
        const SurfaceEvents events = takeSurfaceEvents();
        if (events.gone) break;
        int64_t now = nanoseconds(CLOCK_MONOTONIC);
        // A new size, a lost picture or a new figure is drawn at once, however long the delay,
        // but never sooner than 20 ms (or the delay) after the last frame began.
        const int64_t soonest = lastStart + std::min(delay, kShortestFrame);
        const auto bringForward = [&] { next = std::min(next, std::max(now, soonest)); };
        if (resized || events.resized) {
            project(surfaceWidth(), surfaceHeight());
            bringForward();
            resized = false;
        }
        if (exposed || events.exposed) {
            bringForward();
            exposed = false;
        }
        if (nextCycle && now >= nextCycle) {
            keyboard('r', 0, 0);
            nextCycle = nextSlot(start, cycle, now);
            bringForward();
        }
        if (now >= next) {
            if (origin < 0) origin = next;
            lastStart = now;
            next = nextSlot(origin, delay, now);
            // Measured to this frame's start, and shown in it.
            if (o.fps) {
                if (const auto r = rate.frame(now, nanoseconds(CLOCK_PROCESS_CPUTIME_ID))) {
                    showText(rateText(*r), fontScaleFor(dotsPerInch), !o.white);
                    if (fpsOnTerminal)
                        std::fprintf(stderr, "%s: %.1f frames a second, %.1f %% of a processor\n",
                                     kProgram, r->framesPerSecond, 100 * r->processorShare);
                }
            }
            display();
            now = nanoseconds(CLOCK_MONOTONIC);
        }
        // Events read while the frame was drawn wait in Xlib's queue, not on the connection.
        const SurfaceEvents meanwhile = takeSurfaceEvents();
        if (meanwhile.gone) break;
        resized = meanwhile.resized;
        exposed = meanwhile.exposed;
        const int64_t due = nextCycle && nextCycle < next ? nextCycle : next;
        const int64_t wait = resized || exposed || due <= now ? 0 : due - now;
        const timespec timeout = {time_t(wait / 1000000000), long(wait % 1000000000)};
        pollfd fd = {surfaceConnection(), POLLIN, 0};
        ppoll(&fd, 1, &timeout, nullptr);
    }

    closeSurface();
    return 0;
}
