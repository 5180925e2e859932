// SPDX-License-Identifier: MIT
#include "output.h"
#include "writers.h"

#include <gif_lib.h>

#include <algorithm>
#include <unordered_map>

namespace {

// Packs a pixel as 0xRRGGBB, so that colours compare and hash as one integer: (255, 0, 16) becomes
// 0xFF0010.
uint32_t pixelAt(const Picture& p, size_t i) {
    return uint32_t(p.rgb[3 * i]) << 16 | uint32_t(p.rgb[3 * i + 1]) << 8 | p.rgb[3 * i + 2];
}

/// Every frame after the first holds only the rectangle that changed, with the pixels that did
/// not change transparent over the frame before; each frame has its own exact palette while it
/// needs at most 255 colours, and a fixed colour cube beyond that.
class GifMovie : public MovieWriter {
  public:
    // A constructor returns nothing, so failures go into error, and openGif then drops the object.
    GifMovie(FILE* out, int width, int height, std::string& error) : out_(out) {
        int code = 0;
        gif_ = EGifOpen(out_, writeBytes, &code);
        if (!gif_) {
            error = std::string("GIF: ") + GifErrorString(code);
            return;
        }
        EGifSetGifVersion(gif_, true);
        static const GifByteType netscape[] = "NETSCAPE2.0";
        static const GifByteType forever[] = {1, 0, 0};
        if (EGifPutScreenDesc(gif_, width, height, 8, 0, nullptr) == GIF_ERROR ||
            EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 11, netscape) == GIF_ERROR ||
            EGifPutExtensionBlock(gif_, 3, forever) == GIF_ERROR ||
            EGifPutExtensionTrailer(gif_) == GIF_ERROR)
            error = failure();
    }
    ~GifMovie() override {
        // Reached with gif_ set when the movie is abandoned before finish(), which clears it.
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    std::string add(const Picture& picture) override {
        const int w = picture.width, h = picture.height;
        int left = 0, top = 0, right = w - 1, bottom = h - 1;
        const bool first = previous_.rgb.empty();
        if (!first) {
            // The bounds start inside out, so the first changed pixel sets all four. If nothing
            // changed, right stays -1.
            left = w, top = h, right = -1, bottom = -1;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    const size_t i = size_t(y) * w + x;
                    if (pixelAt(picture, i) == pixelAt(previous_, i)) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
            // A frame equal to the last one still needs an image to carry its delay, so it becomes
            // a single transparent pixel.
            if (right < 0) left = top = right = bottom = 0;
        }
        const int rw = right - left + 1, rh = bottom - top + 1;

        std::unordered_map<uint32_t, int> index;
        std::vector<uint32_t> colours;
        auto changed = [&](size_t i) {
            return first || pixelAt(picture, i) != pixelAt(previous_, i);
        };
        for (int y = top; y <= bottom; y++)
            for (int x = left; x <= right; x++) {
                const size_t i = size_t(y) * w + x;
                if (!changed(i)) continue;
                const uint32_t c = pixelAt(picture, i);
                // emplace refuses a colour already present, so each gets one slot, numbered in
                // order of first appearance.
                if (index.emplace(c, int(colours.size())).second) colours.push_back(c);
            }
        // A palette holds 256 entries, and one is kept for transparency.
        const bool exact = colours.size() <= 255;
        if (!exact) {
            colours.clear();
            // Six reds, seven greens and six blues make 252 entries. The nesting order has to
            // match the index nearestInCube computes.
            for (int r = 0; r < 6; r++)
                for (int g = 0; g < 7; g++)
                    for (int b = 0; b < 6; b++)
                        colours.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 255 / 6) << 8 |
                                          uint32_t(b * 51));
        }
        const int transparent = int(colours.size());
        // GIF palettes come in powers of two. Five colours put transparent at 5, need six entries
        // and so get a map of 8.
        int mapSize = 2;
        while (mapSize < transparent + 1) mapSize *= 2;
        ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
        if (!map) return "GIF: out of memory";
        for (int k = 0; k < mapSize; k++) {
            const uint32_t c = k < transparent ? colours[k] : 0xFFFFFF;
            map->Colors[k] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
        }

        GraphicsControlBlock control = {};
        // The earlier frame must stay on the canvas, as the transparent pixels show it through.
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = 2;  // hundredths of a second
        control.TransparentColor = first ? NO_TRANSPARENT_COLOR : transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        const bool described =
            EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
            EGifPutImageDesc(gif_, left, top, rw, rh, false, map) != GIF_ERROR;
        // Freed before the result is tested, so the failure return does not leak it.
        GifFreeMapObject(map);
        if (!described) return failure();

        std::vector<GifPixelType> line(rw);
        for (int y = top; y <= bottom; y++) {
            for (int x = left; x <= right; x++) {
                const size_t i = size_t(y) * w + x;
                const uint32_t c = pixelAt(picture, i);
                int k = transparent;
                // The first pass entered the colour of every changed pixel, so the lookup finds
                // one that is there.
                if (changed(i)) k = exact ? index[c] : nearestInCube(c);
                line[x - left] = GifPixelType(k);
            }
            if (EGifPutLine(gif_, line.data(), rw) == GIF_ERROR) return failure();
        }
        // The source picture is kept, not the palette's approximation, so the next comparison is
        // between exact colours.
        previous_ = picture;
        return writeError(out_);
    }

    std::string finish() override {
        int code = 0;
        const int result = EGifCloseFile(gif_, &code);
        // Closing frees the handle even when it reports an error, so it is cleared to keep the
        // destructor from closing it again.
        gif_ = nullptr;
        if (result == GIF_ERROR) return std::string("GIF: ") + GifErrorString(code);
        return writeError(out_);
    }

  private:
    static int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
        // A count below length tells giflib that the write failed.
        return int(std::fwrite(bytes, 1, size_t(length), static_cast<FILE*>(gif->UserData)));
    }
    static int nearestInCube(uint32_t c) {
        // Each channel is rounded to its nearest level. For (200, 100, 30), red is 225 / 51 = 4,
        // green 727 / 255 = 2 and blue 55 / 51 = 1, so the index is (4 * 7 + 2) * 6 + 1 = 181, the
        // colour (204, 85, 51).
        const int r = ((c >> 16 & 0xFF) + 25) / 51, g = ((c >> 8 & 0xFF) * 6 + 127) / 255,
                  b = ((c & 0xFF) + 25) / 51;
        return (r * 7 + g) * 6 + b;
    }
    std::string failure() const {
        // An error on the file itself comes first, as it says more than giflib's general code.
        const std::string written = writeError(out_);
        return written.empty() ? std::string("GIF: ") + GifErrorString(gif_->Error) : written;
    }

    FILE* out_;
    GifFileType* gif_ = nullptr;
    Picture previous_;
};

}  // namespace

std::unique_ptr<MovieWriter> openGif(FILE* out, int width, int height, std::string& error) {
    auto movie = std::make_unique<GifMovie>(out, width, height, error);
    if (!error.empty()) movie.reset();
    return movie;
}
