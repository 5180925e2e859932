// SPDX-License-Identifier: MIT
// The export tool's command line: what to type, how many frames, which picture or movie.
#ifndef ORBITREL_EXPORT_OPTIONS_H
#define ORBITREL_EXPORT_OPTIONS_H

#include "option_numbers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

enum class Format { png, ppm, svg, pdf, eps, gif, webp, webm, mp4 };

/// A video's encoding: 4:2:0 chroma that every player decodes, or full 4:4:4 chroma.
enum class Quality { standard, high };

/// Whether the format holds a sequence of frames rather than one picture.
bool isMovie(Format format);
/// Whether the format is drawn as vector primitives rather than read back as pixels.
bool isVector(Format format);

// A larger window exceeds what software drivers and Xvfb accept; longer runs are mistakes. The
// seed's and the frequencies' ranges are orbitrel-saver's too, in option_numbers.h.
inline constexpr OptionRange kSideRange{1, 8192};
inline constexpr OptionRange kFramesRange{0, 100000000};
inline constexpr OptionRange kCountRange{1, 1000000};
inline constexpr OptionRange kScaleRange{1, 16};

struct ExportOptions {
    uint64_t frames = 0;  // frames moved on before the first one written
    std::string keys;     // typed into the viewer's keyboard command, in order; (N) N frames
    std::optional<uint32_t> seed;
    std::optional<std::array<int, 3>> frequencies;  // x, y, z; the viewer's own when not given
    std::optional<uint64_t> count;        // frames of a movie; a full period when not given
    int width = 640, height = 480;        // the window's size before scaling
    int scale = 1;                        // multiplies the size and every line width and point size
    Quality quality = Quality::standard;  // of a video
    bool transparent = false;             // the window's clear colour left out, as alpha 0
    std::string output;                   // "-" for standard output
    bool numbered = false;                // output holds a frame number: one picture a file
    Format format = Format::png;
};

/// The parsed command line, or help or version text, or the one line that says what is wrong
/// with it.
struct ParsedCommandLine {
    std::optional<ExportOptions> options;
    bool help = false;
    bool version = false;
    std::string error;
};

ParsedCommandLine parseCommandLine(int argc, char** argv);

/// The picture's size in pixels: the window's size times the scale.
inline int pixelWidth(const ExportOptions& o) {
    return o.width * o.scale;
}
inline int pixelHeight(const ExportOptions& o) {
    return o.height * o.scale;
}

/// Types keys as checked by parseCommandLine, in order: each key, or a count (N) of frames.
void typeKeys(const std::string& keys, void (*key)(unsigned char), void (*frames)(uint64_t));

/// A numbered OUTPUT's name for this frame number.
std::string numberedName(const std::string& pattern, long number);

/// The text --help prints.
std::string usageText();

#endif
