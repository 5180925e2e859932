// SPDX-License-Identifier: MIT
// orbitrel-export's choices of output, the real binary under the real freeglut and Mesa: the
// scale of a picture and its resolution, and vector pictures that hide what the window hides.
#include "e2e/e2e.h"
#include "export_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

/// The pHYs chunk of a PNG: pixels per metre across and down, and the unit byte; all -1 when
/// there is none.
struct PngResolution {
    long x = -1, y = -1;
    int unit = -1;
};

PngResolution pngResolution(const std::string& png) {
    PngResolution r;
    const size_t at = png.find("pHYs");
    if (at == std::string::npos || at + 13 > png.size()) return r;
    auto word = [&](size_t p) {
        long v = 0;
        for (size_t i = 0; i < 4; i++) v = v << 8 | static_cast<unsigned char>(png[p + i]);
        return v;
    };
    r.x = word(at + 4);
    r.y = word(at + 8);
    r.unit = static_cast<unsigned char>(png[at + 12]);
    return r;
}

std::map<uint32_t, long> colourCounts(const Image& image) {
    std::map<uint32_t, long> counts;
    for (uint32_t p : image.rgb) counts[p]++;
    return counts;
}

// --scale 2 doubles the picture's size and every line's width: at the same number of pixels, a
// 320 by 240 window at scale 2 is the 640 by 480 one with lines twice as wide, so each line
// colour covers about twice the pixels (the ends and the crossings keep it from exactly 2).
TEST(ExportScale, DoublesSizeLineWidthAndResolution) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    ASSERT_EQ(runExport({"--frames", "40", dir.path("plain.png")}, env).status, 0);
    const RunResult r = runExport(
        {"--frames", "40", "--size", "320x240", "--scale", "2", dir.path("wide.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(runExport({"--frames", "40", "--scale", "2", dir.path("double.png")}, env).status, 0);

    const Image plain = readPng(dir.path("plain.png")), wide = readPng(dir.path("wide.png"));
    EXPECT_EQ(wide.width, 640);
    EXPECT_EQ(wide.height, 480);
    EXPECT_EQ(readPng(dir.path("double.png")).width, 1280);
    EXPECT_EQ(readPng(dir.path("double.png")).height, 960);

    std::map<uint32_t, long> thin = colourCounts(plain), thick = colourCounts(wide);
    const std::pair<uint32_t, const char*> lines[] = {
        {0xCCCCCC, "the box, 1 px"}, {0xFF0000, "red, 2 and 3 px"}, {0x0000FF, "blue, 2 and 3 px"}};
    for (const auto& [colour, what] : lines) {
        SCOPED_TRACE(what);
        ASSERT_GT(thin[colour], 200);
        const double ratio = double(thick[colour]) / double(thin[colour]);
        EXPECT_GT(ratio, 1.6);
        EXPECT_LT(ratio, 2.4);
    }

    // 96 and 192 dots per inch, in pixels per metre.
    const PngResolution one = pngResolution(readFile(dir.path("plain.png")));
    EXPECT_EQ(one.x, 3780);
    EXPECT_EQ(one.y, 3780);
    EXPECT_EQ(one.unit, 1) << "metres";
    const PngResolution two = pngResolution(readFile(dir.path("double.png")));
    EXPECT_EQ(two.x, 7559);
    EXPECT_EQ(two.y, 7559);
}

TEST(ExportScale, BadScalesAreRefused) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--scale", "0"}, "--scale wants a whole number from 1 to 16, not '0'"},
        {{"--scale", "17"}, "--scale wants a whole number from 1 to 16, not '17'"},
        {{"--scale", "1.5"}, "--scale wants a whole number from 1 to 16, not '1.5'"},
        {{"--scale", "-2"}, "--scale wants a whole number from 1 to 16, not '-2'"},
        {{"--size", "4096x100", "--scale", "3"},
         "--scale 3 makes the picture 12288x300, more than 8192 a side"},
        {{"--size", "2x2", "--scale", "16"}, ""},  // 32 by 32 is fine
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(args.back());
        std::vector<std::string> all = args;
        all.push_back(dir.path("out.png"));
        const RunResult r = runExport(all, {"DISPLAY="});
        if (message.empty()) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(readPng(dir.path("out.png")).width, 32);
            continue;
        }
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "orbitrel-export: " + message + "\n");
        EXPECT_FALSE(fileExists(dir.path("out.png")));
    }
}

/// Pixels that show a colour rather than white, grey or black.
bool coloured(uint32_t p) {
    const int r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) >= 20;
}

/// Grey as the box's edges are, alone or smoothed into the white around them: nearly no
/// colour, neither white nor black.
bool grey(uint32_t p) {
    const int r = p >> 16, g = p >> 8 & 0xFF, b = p & 0xFF;
    return std::max({r, g, b}) - std::min({r, g, b}) <= 8 && r >= 100 && r <= 235;
}

struct Agreement {
    long coloured = 0, greyed = 0, kept = 0;
};

/// Of the window's coloured pixels, how many the other picture shows grey, and how many
/// coloured.
Agreement agreement(const Image& window, const Image& other) {
    Agreement a;
    for (size_t i = 0; i < window.rgb.size() && i < other.rgb.size(); i++) {
        if (!coloured(window.rgb[i])) continue;
        a.coloured++;
        a.greyed += grey(other.rgb[i]);
        a.kept += coloured(other.rgb[i]);
    }
    return a;
}

// The vector pictures, drawn by poppler and librsvg at the window's size, hide what the
// window hides: the box's edges behind the ribbon stay behind it. The renderers smooth the
// edges of every stroke and fill where the window does not, so a few pixels along them
// differ; 0.25 % of the coloured pixels bounds that (measured here: 0.08 % to 0.13 % for the
// PDF, 0.03 % to 0.08 % for the SVG, where gl2ps's plain depth sort showed 0.16 % to 0.77 %).
TEST(ExportVectorOcclusion, RasterisedPdfAndSvgAgreeWithThePng) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    for (const char* frame : {"0", "100", "200"}) {
        SCOPED_TRACE(std::string("frame ") + frame);
        for (const char* ext : {"png", "pdf", "svg"}) {
            const RunResult r = runExport(
                {"--frames", frame, "--size", "1280x960", dir.path(std::string("frame.") + ext)},
                env);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        ASSERT_EQ(run({"pdftoppm", "-r", "72", "-singlefile", "-png", dir.path("frame.pdf"),
                       dir.path("pdf")})
                      .status,
                  0);
        ASSERT_EQ(run({"rsvg-convert", "-w", "1280", "-h", "960", "-b", "white", "-o",
                       dir.path("svg.png"), dir.path("frame.svg")})
                      .status,
                  0);
        const Image window = readPng(dir.path("frame.png"));
        for (const char* drawn : {"pdf.png", "svg.png"}) {
            SCOPED_TRACE(drawn);
            const Image picture = readPng(dir.path(drawn));
            ASSERT_EQ(picture.width, 1280);
            ASSERT_EQ(picture.height, 960);
            const Agreement a = agreement(window, picture);
            ASSERT_GT(a.coloured, 5000);
            EXPECT_LE(a.greyed * 400, a.coloured)
                << a.greyed << " of " << a.coloured << " coloured pixels are grey";
            // Nothing that should show was left out.
            EXPECT_GE(a.kept * 10, a.coloured * 9)
                << a.kept << " of " << a.coloured << " coloured pixels are coloured";
        }
        // No larger than twice gl2ps's plain depth sort made them (222 KB and 308 KB).
        EXPECT_LT(readFile(dir.path("frame.pdf")).size(), 2u * 222000);
        EXPECT_LT(readFile(dir.path("frame.svg")).size(), 2u * 308000);
    }
}

}  // namespace
