// SPDX-License-Identifier: MIT
#include "writers.h"

#include <GL/gl.h>
#include <gl2ps.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>

std::string stampCreationDate(FILE* out) {
    time_t when = 0;
    if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch && *epoch) {
        const char* end = epoch + std::strlen(epoch);
        uint64_t seconds = 0;
        const auto [stop, problem] = std::from_chars(epoch, end, seconds);
        // Up to the last second of the year 9999, so that the date keeps its length.
        if (problem != std::errc() || stop != end || seconds > 253402300799u)
            return std::string("SOURCE_DATE_EPOCH wants seconds since 1970, not '") + epoch + "'";
        when = time_t(seconds);
    }
    tm t = {};
    gmtime_r(&when, &t);
    char text[64], pdf[64];
    std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y", &t);  // as ctime writes it
    std::strftime(pdf, sizeof pdf, "D:%Y%m%d%H%M%S", &t);
    if (std::fflush(out) != 0) return std::string("write failed: ") + std::strerror(errno);
    const int fd = fileno(out);
    std::string head(4096, '\0');
    const ssize_t n = pread(fd, head.data(), head.size(), 0);
    if (n < 0) return std::string("cannot read the picture back: ") + std::strerror(errno);
    head.resize(size_t(n));
    // SVG and EPS: "CreationDate: " and a ctime line; PDF: "/CreationDate (D:...)".
    const struct {
        const char *marker, *date;
        char after;
    } stamps[] = {{"CreationDate: ", text, '\n'}, {"/CreationDate (", pdf, ')'}};
    for (const auto& s : stamps) {
        size_t at = head.find(s.marker);
        if (at == std::string::npos) continue;
        at += std::strlen(s.marker);
        const size_t length = std::strlen(s.date);
        if (at + length >= head.size() || head[at + length] != s.after) continue;
        if (pwrite(fd, s.date, length, off_t(at)) != ssize_t(length))
            return std::string("write failed: ") + std::strerror(errno);
    }
    return "";
}

namespace {

/// An SVG's width and height in CSS pixels, 96 to the inch, where gl2ps writes points: "pt"
/// becomes "px" in place, at the same length.
std::string sizeInPixels(FILE* out) {
    if (std::fflush(out) != 0) return std::string("write failed: ") + std::strerror(errno);
    const int fd = fileno(out);
    std::string head(1024, '\0');
    const ssize_t n = pread(fd, head.data(), head.size(), 0);
    if (n < 0) return std::string("cannot read the picture back: ") + std::strerror(errno);
    head.resize(size_t(n));
    for (const char* attribute : {" width=\"", " height=\""}) {
        size_t at = head.find(attribute);
        if (at == std::string::npos) continue;
        at = head.find_first_not_of("0123456789", at + std::strlen(attribute));
        if (at == std::string::npos || head.compare(at, 3, "pt\"") != 0) continue;
        if (pwrite(fd, "px", 2, off_t(at)) != 2)
            return std::string("write failed: ") + std::strerror(errno);
    }
    return "";
}

}  // namespace

std::string writeVectorPicture(FILE* file, Format format, bool transparent, const char* producer,
                               const std::vector<WindowPrimitive>& shown, int width, int height) {
    const GLint kind = format == Format::svg   ? GL2PS_SVG
                       : format == Format::pdf ? GL2PS_PDF
                                               : GL2PS_EPS;
    // A page of PDF or EPS is measured in points, 72 to the inch: the window's pixels, 96 to
    // the inch as the PNG says, are 0.75 points each, the page rounded to whole points. The
    // SVG keeps the window's coordinates and is sized in pixels.
    const bool points = format != Format::svg;
    GLint viewport[4] = {0, 0, width, height};
    if (points) {
        viewport[2] = std::max(1L, std::lround(0.75 * width));
        viewport[3] = std::max(1L, std::lround(0.75 * height));
    }
    const float lineScale = float(viewport[2]) / float(width);
    glPushAttrib(GL_VIEWPORT_BIT);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    GLint state = GL2PS_OVERFLOW;
    for (GLint buffer = 1 << 22; state == GL2PS_OVERFLOW && buffer <= 1 << 28; buffer *= 2) {
        // A retry draws the same primitives again into a larger feedback buffer.
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0) {
            glPopAttrib();
            return std::strerror(errno);
        }
        // Already in the order to draw them.
        gl2psBeginPage("Orbitrel", producer, viewport, kind, GL2PS_NO_SORT,
                       (transparent ? 0 : GL2PS_DRAW_BACKGROUND) | GL2PS_SILENT, GL_RGBA, 0,
                       nullptr, 0, 0, 0, buffer, file, "");
        // Ghostscript smooths the edges of filled paths, blending a pixel-wide fringe of one
        // outline into its neighbour, but draws shadings unsmoothed, in the window's own
        // colours (over every pixel they touch, where the window paints those whose centres
        // are inside). gl2ps writes an EPS triangle as a shading only where its corners'
        // colours differ.
        drawInWindowCoordinates(shown, width, height, lineScale, format == Format::eps);
        state = gl2psEndPage();
    }
    glPopAttrib();
    if (state != GL2PS_SUCCESS && state != GL2PS_NO_FEEDBACK)
        return "gl2ps cannot draw the picture (status " + std::to_string(state) + ")";
    if (std::ferror(file)) return std::string("write failed: ") + std::strerror(errno);
    if (!points) {
        const std::string sized = sizeInPixels(file);
        if (!sized.empty()) return sized;
    }
    return stampCreationDate(file);
}
