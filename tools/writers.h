// SPDX-License-Identifier: MIT
// Pictures and movies of captured frames, written to an open file or through ffmpeg: one file
// a kind of output (still.cpp, vector.cpp, gif.cpp, webp.cpp, video.cpp), the checked writes
// and the output's commit in output.cpp.
#ifndef ORBITREL_EXPORT_WRITERS_H
#define ORBITREL_EXPORT_WRITERS_H

#include "options.h"
#include "visible.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

/// A frame's pixels: 8-bit red, green and blue, row by row from the top.
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    std::vector<unsigned char> alpha;  // none for an opaque frame; else 0 where only the
                                       // background shows and 255 where anything was drawn
};

/// Each returns what went wrong, or "". The PNG records its resolution in dots per inch.
std::string writePng(FILE* out, const Picture& picture, int dotsPerInch = 96);
std::string writePpm(FILE* out, const Picture& picture);

/// Replaces the creation date at the head of a vector picture just written to out (gl2ps
/// writes the clock's) by the one of SOURCE_DATE_EPOCH, or 1970-01-01 00:00:00 UTC without
/// it, in place and at the same length, so that no offset in the file moves. Returns what went
/// wrong, or "".
std::string stampCreationDate(FILE* out);

/// The primitives, in window coordinates and in the order to paint them, as an SVG, PDF or EPS
/// page of width by height, written by gl2ps from GL's feedback (so a GL context must be
/// current) and stamped with the creation date as above. Returns what went wrong, or "".
std::string writeVectorPicture(FILE* file, Format format, bool transparent, const char* producer,
                               const std::vector<WindowPrimitive>& shown, int width, int height);

/// Frames of one size, added in order, each shown for 20 ms.
class MovieWriter {
  public:
    virtual ~MovieWriter() = default;
    virtual std::string add(const Picture& picture) = 0;
    /// Completes the file; nothing may be added afterwards.
    virtual std::string finish() = 0;
};

/// An animated GIF or WebP written to out; each null, with the error, when it cannot start.
std::unique_ptr<MovieWriter> openGif(FILE* out, int width, int height, std::string& error);
std::unique_ptr<MovieWriter> openWebp(FILE* out, int width, int height, std::string& error);
/// A WebM or MP4 video that ffmpeg writes to path, its colour at the quality given.
std::unique_ptr<MovieWriter> openVideo(Format format, const std::string& path, int width,
                                       int height, Quality quality, std::string& error);

/// The movie writer of the format: to out, or, for a video, through ffmpeg to path.
inline std::unique_ptr<MovieWriter> openMovie(Format format, FILE* out, const std::string& path,
                                              int width, int height, std::string& error,
                                              Quality quality = Quality::standard) {
    if (format == Format::gif) return openGif(out, width, height, error);
    if (format == Format::webp) return openWebp(out, width, height, error);
    return openVideo(format, path, width, height, quality, error);
}

#endif
