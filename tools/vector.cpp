// SPDX-License-Identifier: MIT
#include "writers.h"

#include <GL/gl.h>
#include <gl2ps.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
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

std::string writeVectorPicture(FILE* file, Format format, bool transparent, const char* producer,
                               const std::vector<WindowPrimitive>& shown, int width, int height) {
    const GLint kind = format == Format::svg   ? GL2PS_SVG
                       : format == Format::pdf ? GL2PS_PDF
                                               : GL2PS_EPS;
    GLint state = GL2PS_OVERFLOW;
    for (GLint buffer = 1 << 22; state == GL2PS_OVERFLOW && buffer <= 1 << 28; buffer *= 2) {
        // A retry draws the same primitives again into a larger feedback buffer.
        std::rewind(file);
        if (ftruncate(fileno(file), 0) != 0) return std::strerror(errno);
        // Already in the order to draw them.
        gl2psBeginPage(
            "Orbitrel", producer, nullptr, kind, GL2PS_NO_SORT,
            (transparent ? 0 : GL2PS_DRAW_BACKGROUND) | GL2PS_USE_CURRENT_VIEWPORT | GL2PS_SILENT,
            GL_RGBA, 0, nullptr, 0, 0, 0, buffer, file, "");
        drawInWindowCoordinates(shown, width, height);
        state = gl2psEndPage();
    }
    if (state != GL2PS_SUCCESS && state != GL2PS_NO_FEEDBACK)
        return "gl2ps cannot draw the picture (status " + std::to_string(state) + ")";
    if (std::ferror(file)) return std::string("write failed: ") + std::strerror(errno);
    return stampCreationDate(file);
}
