// SPDX-License-Identifier: MIT
#include "output.h"
#include "writers.h"

#include <png.h>

#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

// Encodes one picture to an open stream, as PNG through libpng or as binary PPM. A short write in
// pngWrite raises png_error, which calls pngFailure; that stores the message in writePng's string
// and must not return, so it jumps back to the setjmp there. Both writers leave the stream open
// and end by asking writeError about it.
void pngFailure(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    std::longjmp(png_jmpbuf(png), 1);
}

// libpng's own writer says only "Write Error"; this one says why.
void pngWrite(png_structp png, png_bytep data, size_t length) {
    if (std::fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length)
        png_error(png, (std::string("write failed: ") + std::strerror(errno)).c_str());
}

void pngFlush(png_structp png) {
    std::fflush(static_cast<FILE*>(png_get_io_ptr(png)));
}

}  // namespace

std::string writePng(FILE* out, const Picture& picture, int dotsPerInch) {
    std::string error;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, pngFailure, nullptr);
    if (!png) return "cannot start the PNG encoder";
    png_infop info = png_create_info_struct(png);
    // A libpng error in the calls below comes back here with setjmp returning 1, so this branch
    // frees the encoder for them all.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG: " + error;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    const bool alpha = !picture.alpha.empty();
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs counts dots per metre and an inch is 0.0254 m: 96 dots per inch give 3779.5, stored as
    // 3780.
    const auto perMetre = png_uint_32(std::lround(dotsPerInch / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    std::vector<unsigned char> rgba(alpha ? size_t(picture.width) * 4 : 0);
    for (int row = 0; row < picture.height; row++) {
        const unsigned char* rgb = &picture.rgb[size_t(row) * picture.width * 3];
        if (!alpha) {
            png_write_row(png, rgb);
            continue;
        }
        for (int x = 0; x < picture.width; x++) {
            // Colour and alpha lie in separate arrays: pixel 2 takes rgb bytes 6 to 8 into rgba
            // bytes 8 to 10, its alpha into byte 11.
            std::memcpy(&rgba[4 * size_t(x)], &rgb[3 * size_t(x)], 3);
            rgba[4 * size_t(x) + 3] = picture.alpha[size_t(row) * picture.width + x];
        }
        png_write_row(png, rgba.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return writeError(out);
}

std::string writePpm(FILE* out, const Picture& picture) {
    std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
    // P6 holds packed RGB rows, as the buffer does, so it goes out whole; alpha is dropped.
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), out);
    return writeError(out);
}
