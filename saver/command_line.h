// SPDX-License-Identifier: MIT
// The screensaver's command line, in the single-dash words of XScreenSaver's modules.
#ifndef ORBITREL_SAVER_COMMAND_LINE_H
#define ORBITREL_SAVER_COMMAND_LINE_H

#include <array>
#include <cstdint>
#include <optional>
#include <string>

/// Where the figure is drawn.
enum class Placement {
    unstated,     // XSCREENSAVER_WINDOW's window where it is set, else a window of its own
    ownWindow,    // -window: a window of its own, to try it
    givenWindow,  // the window named by -window-id
    screenSaver,  // -root: XSCREENSAVER_WINDOW's window where it is set, else the root window
};

// A longer delay or cycle is a mistake, not a choice: a frame a minute shows nothing moving.
inline constexpr uint64_t kMostDelayMicroseconds = 60000000;
inline constexpr uint64_t kMostCycleSeconds = 86400;

struct SaverOptions {
    Placement placement = Placement::unstated;
    unsigned long windowId = 0;  // with -window-id
    std::string display;         // -display; DISPLAY when empty
    bool fps = false;
    uint64_t delayMicroseconds = 20000;
    std::optional<uint32_t> seed;
    std::optional<std::array<int, 3>> frequencies;
    std::optional<uint64_t> cycleSeconds;  // not given: 60, or never with -freq
    bool perspective = true;               // -view 3; -view 2 is the view from above
    bool white = false;                    // -white: the viewer's look, not the dark one
};

struct ParsedSaverLine {
    std::optional<SaverOptions> options;
    bool help = false;
    bool version = false;
    std::string error;
};

/// Reads the options; placement is what the words say, before XSCREENSAVER_WINDOW is looked
/// at. Each word may start with one dash or two.
ParsedSaverLine parseSaverLine(int argc, char** argv);

/// A window id as X prints them, 0x and hexadecimal digits, or decimal; nothing when it is
/// malformed, zero or wider than X's 29 bits.
std::optional<unsigned long> parseWindowId(const std::string& text);

/// The seconds between new frequencies: as given, else never with -freq, else 60.
uint64_t cycleSeconds(const SaverOptions& o);

std::string saverUsage();

#endif
