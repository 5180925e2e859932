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

// libpng reports an error by longjmp: nothing with a destructor may live between its setjmp
// and the call that fails, so the message is kept in plain characters.
struct PngFailure {
    char message[256] = "";
};

void pngFailure(png_structp png, png_const_charp message) {
    auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message);
    std::longjmp(png_jmpbuf(png), 1);
}

// libpng's own writer says only "Write Error"; this one says why.
void pngWrite(png_structp png, png_bytep data, size_t length) {
    if (std::fwrite(data, 1, length, static_cast<FILE*>(png_get_io_ptr(png))) != length) {
        char message[200];
        std::snprintf(message, sizeof message, "write failed: %s", std::strerror(errno));
        png_error(png, message);
    }
}

void pngFlush(png_structp png) {
    std::fflush(static_cast<FILE*>(png_get_io_ptr(png)));
}

/// libpng's calls for the whole picture, after its setjmp; rgba is a row's room where the
/// picture has alpha. False when libpng failed.
bool encodePng(png_structp png, png_infop info, FILE* out, const Picture& picture,
               unsigned char* rgba, int dotsPerInch) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, out, pngWrite, pngFlush);
    const bool alpha = !picture.alpha.empty();
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const auto perMetre = png_uint_32(std::lround(dotsPerInch / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int row = 0; row < picture.height; row++) {
        const unsigned char* rgb = &picture.rgb[size_t(row) * picture.width * 3];
        if (!alpha) {
            png_write_row(png, rgb);
            continue;
        }
        for (int x = 0; x < picture.width; x++) {
            std::memcpy(&rgba[4 * size_t(x)], &rgb[3 * size_t(x)], 3);
            rgba[4 * size_t(x) + 3] = picture.alpha[size_t(row) * picture.width + x];
        }
        png_write_row(png, rgba);
    }
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

std::string writePng(FILE* out, const Picture& picture, int dotsPerInch) {
    PngFailure failure;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, pngFailure, nullptr);
    if (!png) return "cannot start the PNG encoder";
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return "cannot start the PNG encoder";
    }
    std::vector<unsigned char> rgba(picture.alpha.empty() ? 0 : size_t(picture.width) * 4);
    const bool encoded = encodePng(png, info, out, picture, rgba.data(), dotsPerInch);
    png_destroy_write_struct(&png, &info);
    if (!encoded) return std::string("PNG: ") + failure.message;
    return writeError(out);
}

std::string writePpm(FILE* out, const Picture& picture) {
    std::fprintf(out, "P6\n%d %d\n255\n", picture.width, picture.height);
    // P6 holds packed RGB rows, as the buffer does, so it goes out whole; alpha is dropped.
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), out);
    return writeError(out);
}
