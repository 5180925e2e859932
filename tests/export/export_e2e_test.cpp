// SPDX-License-Identifier: MIT
// orbitrel-export, the real binary with the real freeglut and Mesa: its pictures against the
// viewer's own window, its vector and movie formats, and its answers to bad input.
#include "e2e/e2e.h"
#include "export_support.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

/// The viewer on the server, stopped by the preloaded freezer right after its frame number
/// frame (counted from 0) is on the screen, keys having been typed after its first frame; the
/// window's contents then.
Image viewerFrame(const XServer& server, long frame, const std::string& keys) {
    ScratchDir dir;
    const std::string frozen = dir.path("frozen");
    ChildProcess viewer({ORBITREL_BINARY}, {server.envDisplay(), "LD_PRELOAD=" ORBITREL_FREEZER,
                                            "ORBITREL_FREEZE_AFTER=" + std::to_string(frame + 1),
                                            "ORBITREL_KEYS_AFTER=1", "ORBITREL_KEYS=" + keys,
                                            "ORBITREL_FROZEN=" + frozen});
    const XWindow window = findWindow(server.display(), kTitle, 30);
    for (int i = 0; i < 1200 && !fileExists(frozen); i++) sleepSeconds(0.05);
    if (!window || !fileExists(frozen)) return Image();
    return grab(server.display(), window);
}

struct ViewerCase {
    long frames;
    std::string keys;
};

void PrintTo(const ViewerCase& c, std::ostream* os) {
    *os << "frame " << c.frames << ", keys '" << c.keys << "'";
}

class ExportMatchesViewer : public ::testing::TestWithParam<ViewerCase> {};

// The tool's picture of frame N is the viewer's window after it has drawn frame N, pixel for
// pixel, on the same server and driver; the keys change the view as they change the viewer's.
TEST_P(ExportMatchesViewer, PixelForPixel) {
    const ViewerCase c = GetParam();
    XServer server;
    const Image window = viewerFrame(server, c.frames, c.keys);
    ASSERT_EQ(window.width, 640) << "the viewer did not show frame " << c.frames;
    ASSERT_EQ(window.height, 480);

    ScratchDir dir;
    const std::string out = dir.path("frame.png");
    const RunResult r = runExport({"--frames", std::to_string(c.frames), "--keys", c.keys, out},
                                  {server.envDisplay()});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image picture = readPng(out);
    EXPECT_TRUE(picture == window) << "frame " << c.frames << ", keys '" << c.keys << "'";
    if (!(picture == window)) {
        window.writePpm("export_viewer_window.ppm");
        picture.writePpm("export_picture.ppm");
    }

    if (!c.keys.empty()) {
        // The keys made a difference: the same frame without them is another picture.
        const std::string plain = dir.path("plain.png");
        ASSERT_EQ(
            runExport({"--frames", std::to_string(c.frames), plain}, {server.envDisplay()}).status,
            0);
        EXPECT_FALSE(readPng(plain) == picture);
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, ExportMatchesViewer,
                         ::testing::Values(ViewerCase{0, ""}, ViewerCase{1, ""}, ViewerCase{60, ""},
                                           ViewerCase{293, ""}, ViewerCase{20, "2"},
                                           ViewerCase{20, "zz"}, ViewerCase{20, "2zZZ"}),
                         [](const auto& info) {
                             std::string name = "Frame" + std::to_string(info.param.frames);
                             for (char k : info.param.keys)
                                 name += k == 'Z'   ? "ZoomOut"
                                         : k == 'z' ? "ZoomIn"
                                                    : "Key" + std::string(1, k);
                             return name;
                         });

// Space draws a frame of its own, as in the viewer; "a" flips only the flag the viewer's own
// frame loop reads, and the tool draws its frames itself.
TEST(ExportKeys, SpaceDrawsAFramePauseChangesNoPicture) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    const std::pair<std::vector<std::string>, std::vector<std::string>> same[] = {
        {{"--keys", " "}, {"--frames", "1"}},
        {{"--keys", "   ", "--frames", "2"}, {"--frames", "5"}},
        {{"--keys", "a", "--frames", "4"}, {"--frames", "4"}},
    };
    for (const auto& [keys, frames] : same) {
        SCOPED_TRACE(keys[1] + "/" + frames[1]);
        std::vector<std::string> a = keys, b = frames;
        a.push_back(dir.path("a.png"));
        b.push_back(dir.path("b.png"));
        ASSERT_EQ(runExport(a, env).status, 0);
        ASSERT_EQ(runExport(b, env).status, 0);
        EXPECT_EQ(readFile(dir.path("a.png")), readFile(dir.path("b.png")));
    }
}

// --frames reaches its frame without drawing the ones before it, and lands on the very picture
// that drawing them gives: spaces typed as keys draw each frame with the viewer's display.
TEST(ExportFrames, FarFrameIsTheDrawnOne) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    for (const std::string keys : {"", "r"}) {
        for (const long n : {0L, 1L, 293L, 294L, 10000L}) {
            SCOPED_TRACE("keys '" + keys + "', " + std::to_string(n) + " frames");
            const std::string drawn = dir.path("drawn.png"), reached = dir.path("reached.png");
            const RunResult a = runExport({"--seed", "7", "--size", "320x240", "--keys",
                                           keys + std::string(size_t(n), ' '), drawn},
                                          env);
            ASSERT_EQ(a.status, 0) << a.err;
            const RunResult b = runExport({"--seed", "7", "--size", "320x240", "--keys", keys,
                                           "--frames", std::to_string(n), reached},
                                          env);
            ASSERT_EQ(b.status, 0) << b.err;
            const std::string picture = readFile(reached);
            ASSERT_FALSE(picture.empty());
            EXPECT_TRUE(picture == readFile(drawn));
        }
    }
}

std::string seedLine(const std::string& err) {
    std::smatch m;
    return std::regex_search(err, m, std::regex("seed ([0-9]+)")) ? m[1].str() : "";
}

// "r" draws from the viewer's generator: a seed gives the same figure every time, and the seed
// a run prints reproduces its figure.
TEST(ExportSeed, SeededRandomFigureRepeats) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    RunResult r = runExport({"--seed", "7", "--keys", "r", dir.path("a.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(seedLine(r.err), "7");
    r = runExport({"--seed", "7", "--keys", "r", dir.path("b.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.path("a.png")), readFile(dir.path("b.png")));

    ASSERT_EQ(runExport({dir.path("start.png")}, env).status, 0);
    EXPECT_FALSE(readPng(dir.path("start.png")) == readPng(dir.path("a.png")))
        << "r gave the start-up frequencies";

    r = runExport({"--keys", "r", dir.path("clock.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string seed = seedLine(r.err);
    ASSERT_FALSE(seed.empty()) << r.err;
    r = runExport({"--seed", seed, "--keys", "r", dir.path("again.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir.path("clock.png")), readFile(dir.path("again.png")));
}

// Line segments per stroke colour and width, and triangles per fill colour, of gl2ps's SVG.
struct SvgCounts {
    std::map<std::string, int> segments, triangles;
};

SvgCounts countSvg(const std::string& svg) {
    SvgCounts counts;
    const std::regex line(
        R"re(<polyline fill="none" stroke="(#\w+)" stroke-width="(\d+)"[^>]* points="([^"]*)")re");
    for (std::sregex_iterator i(svg.begin(), svg.end(), line), end; i != end; ++i) {
        const std::string points = (*i)[3];
        const int n = int(std::count(points.begin(), points.end(), ' ')) + 1;
        counts.segments[(*i)[1].str() + "/" + (*i)[2].str()] += n - 1;
    }
    const std::regex polygon(R"re(<polygon fill="(#\w+)"[^>]* points="([^"]*)")re");
    for (std::sregex_iterator i(svg.begin(), svg.end(), polygon), end; i != end; ++i) {
        const std::string points = (*i)[2];
        if (std::count(points.begin(), points.end(), ' ') == 2) counts.triangles[(*i)[1]]++;
    }
    return counts;
}

/// Line segments ("l") of an uncompressed PDF content stream, by the stroke colour ("RG") and
/// width ("w") in force.
std::map<std::string, int> countPdfLines(const std::string& pdf) {
    std::map<std::string, int> counts;
    std::string colour, width;
    std::istringstream lines(pdf);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t last = line.find_last_of(' ');
        if (last == std::string::npos) continue;
        const std::string op = line.substr(last + 1), operands = line.substr(0, last);
        if (op == "RG") colour = operands;
        if (op == "w") width = operands;
        if (op == "l") counts[colour + "/" + width]++;
    }
    return counts;
}

// The vector pictures are valid files that hold what the frame shows: the box's edges as
// lines a pixel wide, the axes and the ribbon's outlines as the areas the window fills for
// them (two triangles a line), and the fills that show, the ribbon's at most two triangles a
// quad, besides the marker.
TEST(ExportVector, SvgAndPdfHoldWhatTheFrameShows) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    for (const char* name : {"frame.svg", "frame.pdf", "frame.eps"}) {
        const RunResult r = runExport({"--frames", "5", dir.path(name)}, env);
        ASSERT_EQ(r.status, 0) << name << ": " << r.err;
    }
    EXPECT_EQ(run({"xmllint", "--noout", dir.path("frame.svg")}).status, 0);
    SvgCounts svg = countSvg(readFile(dir.path("frame.svg")));
    EXPECT_GE(svg.segments["#cccccc/1"], 16) << "the box";
    // Its 16 lines in a few pieces each, where they pass behind the ribbon, not in the pieces of
    // a few pixels whose order was found one by one.
    EXPECT_LE(svg.segments["#cccccc/1"], 4 * 16) << "the box";
    for (const auto& [stroke, segments] : svg.segments)
        EXPECT_EQ(stroke.substr(stroke.size() - 2), "/1") << stroke << " is a wide stroke";
    EXPECT_GT(svg.triangles["#ff0000"], 2 * 100) << "the first layer's outlines and the x axis";
    EXPECT_GT(svg.triangles["#0000ff"], 2 * 100) << "the second layer's outlines and the y axis";
    for (const char* fill : {"#ffe6e6", "#e6e6ff"}) {
        EXPECT_GT(svg.triangles[fill], 60) << fill;
        EXPECT_LE(svg.triangles[fill], 120 * 2) << fill;
    }
    // The two layers lie one just behind the other: in most segments one of the two quads is
    // hidden everywhere and left out.
    EXPECT_LE(svg.triangles["#ffe6e6"] + svg.triangles["#e6e6ff"], 3 * 120)
        << "fills that show nowhere";
    EXPECT_GT(svg.triangles["#ffff00"], 100) << "the marker and the z axis";

    const RunResult info = runTool({"pdfinfo", dir.path("frame.pdf")});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("Pages:           1"), std::string::npos) << info.out;
    // 96 pixels to the inch, as the PNG says: the window's 640 by 480 pixels are 480 by 360
    // points, and the SVG's 640 by 480 CSS pixels.
    EXPECT_NE(info.out.find("480 x 360 pts"), std::string::npos) << info.out;
    EXPECT_NE(readFile(dir.path("frame.svg")).find("width=\"640px\" height=\"480px\""),
              std::string::npos);
    // The PDF's line segments, by stroke colour and width in points, are the SVG's.
    std::map<std::string, int> pdfLines = countPdfLines(readFile(dir.path("frame.pdf")));
    const std::pair<const char*, const char*> same[] = {{"0.8 0.8 0.8/0.75", "#cccccc/1"},
                                                        {"0 0 0/0.75", "#000000/1"}};
    for (const auto& [pdf, svgKey] : same) EXPECT_EQ(pdfLines[pdf], svg.segments[svgKey]) << pdf;
    EXPECT_EQ(pdfLines.size(), 2u);
    // Its fills are shadings, which only a renderer reads: the page drawn by poppler shows them.
    ASSERT_EQ(run({"pdftoppm", "-r", "96", "-singlefile", "-png", dir.path("frame.pdf"),
                   dir.path("page")})
                  .status,
              0);
    const Image page = readPng(dir.path("page.png"));
    int paleRed = 0, paleBlue = 0, yellow = 0;
    for (uint32_t p : page.rgb)
        paleRed += isPaleRed(p), paleBlue += isPaleBlue(p), yellow += p == kYellow;
    EXPECT_GT(paleRed, 100);
    EXPECT_GT(paleBlue, 50);
    EXPECT_GT(yellow, 20) << "the marker";

    const std::string eps = readFile(dir.path("frame.eps"));
    EXPECT_EQ(eps.compare(0, 23, "%!PS-Adobe-3.0 EPSF-3.0"), 0);
    EXPECT_NE(eps.find("%%BoundingBox: 0 0 480 360"), std::string::npos);
}

struct MovieCase {
    const char* extension;
    bool lossless;
};

void PrintTo(const MovieCase& c, std::ostream* os) {
    *os << "." << c.extension;
}

class ExportMovie : public ::testing::TestWithParam<MovieCase> {};

/// Pixels whose brightness differs by more than a quarter of the range.
int lumaChanges(const Image& a, const Image& b) {
    auto luma = [](uint32_t p) {
        return (77 * (p >> 16) + 150 * (p >> 8 & 0xFF) + 29 * (p & 0xFF)) >> 8;
    };
    int n = 0;
    for (size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); i++)
        n += std::abs(int(luma(a.rgb[i])) - int(luma(b.rgb[i]))) > 64;
    return n;
}

// A movie has exactly the frames asked for, at the size asked for, and starts with the still of
// the same state; the animations keep every frame's pixels.
TEST_P(ExportMovie, FramesSizeAndPictures) {
    const MovieCase c = GetParam();
    const std::string ext = c.extension;
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    const std::string movie = dir.path("movie." + ext);
    const RunResult r = runExport(
        {"--frames", "3", "--keys", "z", "--count", "7", "--size", "320x240", movie}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "no progress off a terminal";
    // The stills of frames 3 to 10: the movie's seven and the one after them.
    std::vector<Image> stills;
    for (int frame = 3; frame <= 10; frame++) {
        const std::string still = dir.path("still" + std::to_string(frame) + ".png");
        ASSERT_EQ(
            runExport(
                {"--frames", std::to_string(frame), "--keys", "z", "--size", "320x240", still}, env)
                .status,
            0);
        stills.push_back(readPng(still));
        ASSERT_EQ(stills.back().width, 320);
    }

    std::vector<Image> frames;
    if (ext == "gif") {
        // Seven frames on a 320 by 240 canvas, each shown for 2 hundredths of a second.
        const RunResult id = runTool({"identify", "-format", "%T %W %H\n", movie});
        std::string want;
        for (int k = 0; k < 7; k++) want += "2 320 240\n";
        EXPECT_EQ(id.out, want);
        const RunResult loop = runTool({"identify", "-verbose", movie + "[0]"});
        EXPECT_NE(loop.out.find("Iterations: 0"), std::string::npos) << "loops forever";
        ASSERT_EQ(run({"convert", movie, "-coalesce", dir.path("frame-%d.ppm")}).status, 0);
        for (int k = 0; k < 7; k++)
            frames.push_back(readPpm(dir.path("frame-" + std::to_string(k) + ".ppm")));
    } else if (ext == "webp") {
        const RunResult info = runTool({"webpinfo", "-summary", movie});
        EXPECT_NE(info.out.find("Canvas size 320 x 240"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find("Number of frames: 7"), std::string::npos) << info.out;
        const std::string chunks = runTool({"webpinfo", movie}).out;
        EXPECT_NE(chunks.find("Loop count      : 0"), std::string::npos) << "loops forever";
        size_t durations = 0;
        for (size_t p = 0; (p = chunks.find("Duration: 20\n", p)) != std::string::npos; p++)
            durations++;
        EXPECT_EQ(durations, 7u) << "20 ms a frame";
        frames = readWebpFrames(movie);
    } else {
        const VideoInfo info = probeVideo(movie);
        EXPECT_EQ(info.frames, 7);
        EXPECT_EQ(info.width, 320);
        EXPECT_EQ(info.height, 240);
        EXPECT_EQ(info.rate, "50/1");
        ASSERT_EQ(run({"ffmpeg", "-v", "error", "-i", movie, "-frames:v", "1", "-y",
                       dir.path("first.ppm")})
                      .status,
                  0);
        frames.push_back(readPpm(dir.path("first.ppm")));
    }
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(frames[0].width, 320);
    ASSERT_EQ(frames[0].height, 240);
    if (c.lossless) {
        ASSERT_EQ(frames.size(), 7u);
        for (int k = 0; k < 7; k++) EXPECT_TRUE(frames[k] == stills[k]) << "frame " << k;
    } else {
        // Video codecs keep colour at a lower resolution and quantize, so only the brightness is
        // compared, and the first frame must be ten times nearer its own still than the next.
        const int own = lumaChanges(frames[0], stills[0]);
        const int other = lumaChanges(frames[0], stills[1]);
        EXPECT_LT(own * 10, other)
            << own << " pixels differ from its own still, " << other << " from the next";
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportMovie,
                         ::testing::Values(MovieCase{"gif", true}, MovieCase{"webp", true},
                                           MovieCase{"webm", false}, MovieCase{"mp4", false}),
                         [](const auto& info) { return std::string(info.param.extension); });

// Without --count a movie is one full period of the curve: 2 pi over the time step 0.15 / 7
// is 293.2 frames, so 294; "r" with seed 7 changes the frequencies and so the period.
TEST(ExportMovieLength, DefaultCountIsOnePeriod) {
    XServer server;
    ScratchDir dir;
    const std::string movie = dir.path("period.gif");
    const RunResult r = runExport({"--size", "64x48", movie}, {server.envDisplay()});
    ASSERT_EQ(r.status, 0) << r.err;
    const RunResult id = runTool({"identify", "-format", "x", movie});
    EXPECT_EQ(id.out.size(), 294u);
}

// --freq's frequencies make the period too: 2, 4 and 6 have the divisor 2, so the curve repeats
// after pi, which at the time step 0.15 / 6 is 125.7 frames, so 126.
TEST(ExportMovieLength, PeriodOfGivenFrequencies) {
    ScratchDir dir;
    const std::string movie = dir.path("period.gif");
    const RunResult r = runExport({"--freq", "2,4,6", "--size", "64x48", movie});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(runTool({"identify", "-format", "x", movie}).out.size(), 126u);
}

// Beyond 255 colours a GIF frame takes its colours from a fixed cube of 6 by 7 by 6: each pixel
// is then a colour of the cube nearest to the frame's own. The preloaded recolourer gives each
// primitive a colour of its own, hundreds in a frame, which the PNG of the same state holds
// exactly; the second frame holds only what changed, over the first.
TEST(ExportGif, BeyondTwoHundredFiftyFiveColoursTheNearestOfTheCube) {
    ScratchDir dir;
    const std::vector<std::string> env = {"LD_PRELOAD=" ORBITREL_RECOLOUR};
    std::vector<Image> stills;
    for (const char* frame : {"0", "1"}) {
        const std::string still = dir.path("still" + std::string(frame) + ".png");
        const RunResult r = runExport({"--frames", frame, still}, env);
        ASSERT_EQ(r.status, 0) << r.err;
        stills.push_back(readPng(still));
        ASSERT_EQ(stills.back().width, 640);
        std::set<uint32_t> colours(stills.back().rgb.begin(), stills.back().rgb.end());
        ASSERT_GT(colours.size(), 255u) << "the frame must need the cube";
    }
    const std::string movie = dir.path("many.gif");
    const RunResult r = runExport({"--count", "2", movie}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(run({"convert", movie, "-coalesce", dir.path("frame-%d.ppm")}).status, 0);

    // The cube's levels: red and blue in steps of 51, green in six steps, rounded down.
    const std::vector<int> redBlue = {0, 51, 102, 153, 204, 255};
    const std::vector<int> green = {0, 42, 85, 127, 170, 212, 255};
    auto nearest = [](int value, int got, const std::vector<int>& levels) {
        if (std::find(levels.begin(), levels.end(), got) == levels.end()) return false;
        for (int level : levels)
            if (std::abs(value - level) < std::abs(value - got)) return false;
        return true;
    };
    for (size_t k = 0; k < stills.size(); k++) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const Image frame = readPpm(dir.path("frame-" + std::to_string(k) + ".ppm"));
        ASSERT_EQ(frame.width, 640);
        ASSERT_EQ(frame.height, 480);
        int wrong = 0;
        for (size_t i = 0; i < frame.rgb.size(); i++) {
            const uint32_t want = stills[k].rgb[i], got = frame.rgb[i];
            const bool ok = nearest(int(want >> 16), int(got >> 16), redBlue) &&
                            nearest(int(want >> 8 & 0xFF), int(got >> 8 & 0xFF), green) &&
                            nearest(int(want & 0xFF), int(got & 0xFF), redBlue);
            if (!ok && wrong++ == 0)
                ADD_FAILURE() << "pixel " << i << ": " << std::hex << got << " for " << want;
        }
        EXPECT_EQ(wrong, 0) << "pixels not the nearest colour of the cube";
    }
}

// --freq sets the figure before anything else acts. "r" with seed 1 draws 11, 8 and 14, and
// those frequencies given give the same picture; 5,3,7 is the start-up figure; an "r" typed
// after the given frequencies draws over them.
TEST(ExportFreq, SetsTheFigureBeforeSeedKeysAndFrames) {
    ScratchDir dir;
    int n = 0;
    auto picture = [&](std::vector<std::string> args) {
        const std::string path = dir.path(std::to_string(n++) + ".png");
        args.push_back(path);
        const RunResult r = runExport(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return readPng(path);
    };
    const Image drawn = picture({"--seed", "1", "--keys", "r", "--frames", "2"});
    ASSERT_EQ(drawn.width, 640);
    EXPECT_TRUE(picture({"--freq", "11,8,14", "--frames", "2"}) == drawn);
    EXPECT_TRUE(picture({"--freq", "2,3,4", "--seed", "1", "--keys", "r", "--frames", "2"}) ==
                drawn);
    const Image start = picture({"--frames", "2"});
    EXPECT_TRUE(picture({"--freq", "5,3,7", "--frames", "2"}) == start);
    EXPECT_FALSE(drawn == start);
}

// No display at all: the tool starts its own server, and no process of it is left afterwards.
TEST(ExportDisplay, RendersWithoutADisplayAndLeavesNoProcess) {
    // Orphans of the tool become this process's children, so a left-over server would show.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    for (const char* display : {"DISPLAY=", "DISPLAY=:9999"}) {
        SCOPED_TRACE(display);
        const RunResult r = runExport({"--frames", "2", dir.path("alone.png")}, {display});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readPng(dir.path("alone.png")).width, 640);
        // The tool has been reaped: whatever it started and left is now this process's child.
        EXPECT_EQ(reapChildren(), "") << "left when the tool ended";
    }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

struct BadInput {
    std::vector<std::string> args;  // OUTPUT stands for a path in the test's folder
    std::string message;
};

// Bad input: one line that says what is wrong, a non-zero status, and no file, not even a
// partial or temporary one.
TEST(ExportBadInput, OneLineNonZeroStatusNoFile) {
    ScratchDir dir;
    const std::string missing = dir.path("no/such/folder/out.png");
    ScratchDir folder;
    ASSERT_EQ(mkdir(folder.path("shots.png").c_str(), 0755), 0);
    const BadInput cases[] = {
        {{"--fast", "OUTPUT.png"}, "unknown option '--fast'"},
        {{"OUTPUT.jpg"}, "unknown extension '.jpg'"},
        {{"OUTPUT"}, "has no extension"},
        {{}, "no OUTPUT file given"},
        {{"OUTPUT.png", "OUTPUT.ppm"}, "one OUTPUT file only"},
        {{"--count", "0", "OUTPUT.gif"}, "--count wants a positive whole number"},
        {{"--count", "-3", "OUTPUT.gif"}, "--count wants a positive whole number"},
        {{"--count=many", "OUTPUT.gif"}, "not 'many'"},
        {{"--frames", "1.5", "OUTPUT.png"}, "--frames wants a whole number"},
        {{"--frames"}, "--frames needs a value"},
        {{"--size", "0x480", "OUTPUT.png"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "640", "OUTPUT.png"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "640x-1", "OUTPUT.png"}, "--size wants WIDTHxHEIGHT"},
        {{"--size", "99999x480", "OUTPUT.png"}, "--size wants WIDTHxHEIGHT"},
        {{"--seed", "x", "OUTPUT.png"}, "--seed wants a whole number"},
        {{"--freq", "5,3", "OUTPUT.png"}, "--freq wants three whole numbers from 1 to 99"},
        {{"--keys", "2q", "OUTPUT.png"}, "'q' would quit the viewer; it is refused"},
        {{"--keys", "2x", "OUTPUT.png"}, "unknown key 'x'"},
        {{"--count", "5", "OUTPUT.png"}, "--count needs a movie OUTPUT"},
        {{"--size", "641x480", "OUTPUT.mp4"}, ".mp4 needs an even width and height"},
        {{missing}, "cannot write '" + missing + "': No such file or directory"},
        {{folder.path("shots.png")},
         "cannot write '" + folder.path("shots.png") + "': it is a directory"},
    };
    for (const BadInput& c : cases) {
        std::vector<std::string> args;
        std::string shown;
        for (const std::string& a : c.args) {
            const size_t p = a.find("OUTPUT");
            args.push_back(p == std::string::npos ? a : dir.path(a));
            shown += " " + a;
        }
        SCOPED_TRACE(shown);
        const RunResult r = runExport(args, {"DISPLAY="});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("orbitrel-export: ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(dir.files().empty()) << dir.files().front();
        EXPECT_EQ(folder.files(), std::vector<std::string>{"shots.png"});
    }
    rmdir(folder.path("shots.png").c_str());
}

/// Waits until the tool holds a file in dir with something in it: its movie is being written.
/// On a machine whose every core is busy that can take a minute; false after two and a half.
bool writing(ChildProcess& tool, const ScratchDir& dir) {
    for (int i = 0; i < 3000 && tool.running(); i++) {
        if (openFileSize(tool.pid(), dir.path("")) > 0) return true;
        sleepSeconds(0.05);
    }
    return false;
}

// A run stopped half way leaves no partial movie, no temporary file and no process.
TEST(ExportBadInput, InterruptedMovieLeavesNothing) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    {
        ChildProcess tool({ORBITREL_EXPORT_BINARY, "--count", "100000", dir.path("long.webm")},
                          {"DISPLAY="}, true);
        // Stopped while ffmpeg is writing the file, which has no name yet.
        ASSERT_TRUE(writing(tool, dir));
        kill(tool.pid(), SIGTERM);
        EXPECT_EQ(tool.waitExit(20), 128 + SIGTERM);
    }
    EXPECT_TRUE(dir.files().empty()) << dir.files().front();
    EXPECT_EQ(reapChildren(), "") << "left when the tool ended";
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// SIGINT, SIGTERM or SIGHUP in the middle of a video ends the run at once: ffmpeg, which takes
// no notice of SIGTERM while it waits on its input, is killed rather than asked and waited for
// (that took 2 s). Measured here: 23 to 37 ms from the signal to the exit; the bound of 1.5 s
// still holds on a machine with every core busy.
TEST(ExportBadInput, InterruptedVideoEndsAtOnce) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        for (const char* name : {"long.mp4", "long.webm"}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", " + name);
            ScratchDir dir;
            {
                ChildProcess tool({ORBITREL_EXPORT_BINARY, "--count", "100000", dir.path(name)},
                                  {"DISPLAY="}, true);
                ASSERT_TRUE(writing(tool, dir));
                const auto sent = std::chrono::steady_clock::now();
                kill(tool.pid(), signal);
                EXPECT_EQ(tool.waitExit(20), 128 + signal);
                const std::chrono::duration<double> took = std::chrono::steady_clock::now() - sent;
                EXPECT_LT(took.count(), 1.5);
            }
            EXPECT_TRUE(dir.files().empty()) << dir.files().front();
            EXPECT_EQ(reapChildren(), "") << "left when the tool ended";
        }
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Killed outright, the tool runs no handler of its own: its ffmpeg must end all
// the same, on the signal they get when their parent dies, rather than outlive it.
TEST(ExportBadInput, KilledToolLeavesNoProcess) {
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    ScratchDir dir;
    std::vector<ProcessEntry> started;
    {
        ChildProcess tool({ORBITREL_EXPORT_BINARY, "--count", "100000", dir.path("long.webm")},
                          {"DISPLAY="}, true);
        ASSERT_TRUE(writing(tool, dir));
        started = childrenOf(tool.pid());
        kill(tool.pid(), SIGKILL);
        EXPECT_FALSE(tool.waitExit(20).has_value());
    }
    std::string names;
    for (const ProcessEntry& c : started) names += " " + c.name;
    EXPECT_NE(names.find(" ffmpeg"), std::string::npos) << names;
    std::string left;
    for (const ProcessEntry& c : started) {
        bool ended = false;
        for (int i = 0; i < 3000 && !ended; i++) {
            const pid_t r = waitpid(c.pid, nullptr, WNOHANG);
            // Not a child any more: the tool reaped it before it died.
            ended = r == c.pid || (r < 0 && !fileExists("/proc/" + std::to_string(c.pid)));
            if (!ended) sleepSeconds(0.01);
        }
        if (!ended) left += " " + c.name;
    }
    EXPECT_EQ(left, "") << "still running 30 s after the tool was killed";
    EXPECT_EQ(reapChildren(), "");
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(ExportHelp, PrintsVersion) {
    const RunResult r = runExport({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "orbitrel-export (Orbitrel) " ORBITREL_VERSION "\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST(ExportHelp, PrintsUsage) {
    const RunResult r = runExport({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("usage: orbitrel-export [--frames N] [--keys KEYS] [--seed S]", 0), 0u);
    EXPECT_TRUE(r.err.empty());
}

}  // namespace
