// SPDX-License-Identifier: MIT
// orbitrel-export's choices of output: the scale of a picture, its resolution, and what the
// real binary makes of them under the real freeglut and Mesa.
#include "e2e/e2e.h"
#include "export_support.h"

#include <gtest/gtest.h>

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

}  // namespace
