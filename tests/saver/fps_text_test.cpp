// SPDX-License-Identifier: MIT
// What -fps shows: the text of a report, its font, whose glyphs the tests read back from a
// picture and so must all differ, the panel around it, and its size on dense screens.
#include "fps_text.h"
#include "screen_scale.h"

#include <gtest/gtest.h>

#include <string>

TEST(SaverFpsText, Report) {
    EXPECT_EQ(rateText({50.0, 0.126}), "FPS: 50.0\nLoad: 12.6%");
    EXPECT_EQ(rateText({49.96, 1.0}), "FPS: 50.0\nLoad: 100.0%");
    EXPECT_EQ(rateText({7.04, 0.0004}), "FPS: 7.0\nLoad: 0.0%");
}

TEST(SaverFpsText, EveryCharacterItShowsHasAGlyphOfItsOwn) {
    const std::string shown = "0123456789.:%FPSLoad";
    const auto bits = [](char c) {
        std::string b;
        for (int y = 0; y < kGlyphHeight; y++)
            for (int x = 0; x < kGlyphWidth; x++) b += glyphPixel(c, x, y) ? '#' : '.';
        return b;
    };
    const std::string blank(kGlyphWidth * kGlyphHeight, '.');
    EXPECT_EQ(bits(' '), blank);
    for (const char a : shown) {
        SCOPED_TRACE(std::string(1, a));
        EXPECT_NE(bits(a), blank);
        for (const char b : shown) {
            if (a == b) continue;
            EXPECT_NE(bits(a), bits(b)) << b;
        }
    }
    EXPECT_FALSE(glyphPixel('8', -1, 0));
    EXPECT_FALSE(glyphPixel('8', kGlyphWidth, 0));
    EXPECT_FALSE(glyphPixel('8', 0, kGlyphHeight));
}

TEST(SaverFpsText, PanelFitsTheLongestLine) {
    // 11 glyphs of 5 with 10 gaps of 1, two lines of 7 with a gap of 2, a margin of 2 around.
    const PanelSize p = panelSize("FPS: 50.0\nLoad: 12.6%");
    EXPECT_EQ(p.width, 2 + 11 * 5 + 10 + 2);
    EXPECT_EQ(p.height, 2 + 7 + 2 + 7 + 2);
}

TEST(SaverFpsText, ScaleWithTheScreen) {
    struct Case {
        double dpi;
        int lines, font;
    };
    const Case cases[] = {{72, 1, 2},  {96, 1, 2},  {143, 1, 2}, {144, 2, 4},
                          {192, 2, 4}, {240, 3, 6}, {288, 3, 6}, {0, 1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(lineScaleFor(c.dpi), c.lines);
        EXPECT_EQ(fontScaleFor(c.dpi), c.font);
    }
}
