// SPDX-License-Identifier: MIT
// The export tool's command line: what to type, how many frames, which picture or movie.
#ifndef ORBITREL_EXPORT_OPTIONS_H
#define ORBITREL_EXPORT_OPTIONS_H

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

struct ExportOptions {
    long frames = 0;   // frames drawn before the first one written
    std::string keys;  // typed into the viewer's keyboard command, in order
    std::optional<uint32_t> seed;
    std::optional<long> count;            // frames of a movie; a full period when not given
    int width = 640, height = 480;        // the window's size before scaling
    int scale = 1;                        // multiplies the size and every line width and point size
    Quality quality = Quality::standard;  // of a video
    bool transparent = false;             // the window's clear colour left out, as alpha 0
    std::string output;                   // "-" for standard output
    bool numbered = false;                // output holds a frame number: one picture a file
    Format format = Format::png;
};

/// The parsed command line, or help text, or the one line that says what is wrong with it.
struct ParsedCommandLine {
    std::optional<ExportOptions> options;
    bool help = false;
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

/// A numbered OUTPUT's name for this frame number.
std::string numberedName(const std::string& pattern, long number);

/// The text --help prints.
std::string usageText();

#endif
