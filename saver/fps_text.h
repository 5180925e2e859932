// SPDX-License-Identifier: MIT
// What -fps shows in the picture's lower left corner, as XScreenSaver's hacks show it: the frames
// a second and the load, in a small bitmap font of its own, so that no font on the X server is
// needed, magnified with the screen's dots per inch.
#ifndef ORBITREL_SAVER_FPS_TEXT_H
#define ORBITREL_SAVER_FPS_TEXT_H

#include "frame_rate.h"

#include <string>

// In the font's pixels: a glyph's cell, the step to the next glyph and line, and the margin of
// the dark (or light) panel behind the text and of the panel from the picture's corner.
inline constexpr int kGlyphWidth = 5, kGlyphHeight = 7;
inline constexpr int kAdvance = 6, kLineHeight = 9;
inline constexpr int kPanelMargin = 2, kCornerMargin = 2;

/// Whether the glyph of c has its pixel at column x (0 to 4) and row y (0 to 6, from the top);
/// false for a character the font lacks, and outside the cell.
bool glyphPixel(char c, int x, int y);

/// "FPS: 50.0" and, on a second line, "Load: 12.6%", the share of one processor.
std::string rateText(const RateReport& report);

/// The panel's width and height in font pixels for this text, lines split at '\n'.
struct PanelSize {
    int width, height;
};
PanelSize panelSize(const std::string& text);

#endif
