// SPDX-License-Identifier: MIT
#include "output.h"
#include "writers.h"

#include <webp/encode.h>

#include <cerrno>
#include <cstring>

namespace {

void putLittle(std::vector<uint8_t>& bytes, uint32_t value, int size) {
    for (int i = 0; i < size; i++) bytes.push_back(uint8_t(value >> (8 * i)));
}

void putTag(std::vector<uint8_t>& bytes, const char* tag) {
    bytes.insert(bytes.end(), tag, tag + 4);
}

/// Lossless frames, so that each decodes to the pixels that were captured. Like the GIF, every
/// frame after the first holds only the rectangle that changed, blended over the frame before
/// with the unchanged pixels transparent. The file is assembled here chunk by chunk as the
/// frames come, so each frame costs the same however long the animation is.
class WebpMovie : public MovieWriter {
  public:
    WebpMovie(FILE* out, int width, int height, std::string& error) : out_(out) {
        if (!WebPConfigInit(&config_)) {
            error = "WebP: library version mismatch";
            return;
        }
        config_.lossless = 1;
        config_.method = 2;
        config_.quality = 50;
        std::vector<uint8_t> head;
        putTag(head, "RIFF");
        putLittle(head, 0, 4);  // the size, filled in at the end
        putTag(head, "WEBP");
        putTag(head, "VP8X");
        putLittle(head, 10, 4);
        putLittle(head, 0, 4);  // flags, filled in at the end, and three reserved bytes
        putLittle(head, uint32_t(width - 1), 3);
        putLittle(head, uint32_t(height - 1), 3);
        putTag(head, "ANIM");
        putLittle(head, 6, 4);
        putLittle(head, 0xFFFFFFFF, 4);  // background white, opaque
        putLittle(head, 0, 2);           // loops forever
        std::fwrite(head.data(), 1, head.size(), out_);
    }

    std::string add(const Picture& picture) override {
        const int w = picture.width, h = picture.height;
        const bool first = previous_.rgb.empty();
        // A frame with alpha replaces its rectangle of the canvas instead of blending into it,
        // since a pixel that turns transparent cannot be blended over the one before.
        const bool alpha = !picture.alpha.empty();
        auto samePixel = [&](size_t i) {
            return std::memcmp(&picture.rgb[3 * i], &previous_.rgb[3 * i], 3) == 0 &&
                   (!alpha || picture.alpha[i] == previous_.alpha[i]);
        };
        int left = 0, top = 0, right = w - 1, bottom = h - 1;
        if (!first) {
            left = w, top = h, right = -1, bottom = -1;
            for (int y = 0; y < h; y++) {
                const size_t row = size_t(y) * w;
                if (std::memcmp(&picture.rgb[3 * row], &previous_.rgb[3 * row], size_t(w) * 3) ==
                        0 &&
                    (!alpha || std::memcmp(&picture.alpha[row], &previous_.alpha[row], w) == 0))
                    continue;
                top = std::min(top, y), bottom = y;
                int x = 0;
                while (samePixel(row + x)) x++;
                left = std::min(left, x);
                x = w - 1;
                while (samePixel(row + x)) x--;
                right = std::max(right, x);
            }
            if (right < 0) left = top = right = bottom = 0;
            // A frame's offset is stored halved.
            left &= ~1, top &= ~1;
        }
        const int rw = right - left + 1, rh = bottom - top + 1;

        WebPPicture frame;
        if (!WebPPictureInit(&frame)) return "WebP: library version mismatch";
        frame.use_argb = 1;
        frame.width = rw;
        frame.height = rh;
        if (!WebPPictureAlloc(&frame)) return "WebP: out of memory";
        for (int y = 0; y < rh; y++)
            for (int x = 0; x < rw; x++) {
                const size_t i = size_t(top + y) * w + left + x;
                const unsigned char* p = &picture.rgb[3 * i];
                const bool same = !first && !alpha && samePixel(i);
                const uint32_t a = alpha ? picture.alpha[i] : 0xFF;
                frame.argb[size_t(y) * frame.argb_stride + x] =
                    same ? 0 : a << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                transparent_ |= same || a != 0xFF;
                clearBackground_ |= alpha;
            }
        WebPMemoryWriter encoded;
        WebPMemoryWriterInit(&encoded);
        frame.writer = WebPMemoryWrite;
        frame.custom_ptr = &encoded;
        const bool ok = WebPEncode(&config_, &frame);
        const int code = frame.error_code;
        WebPPictureFree(&frame);
        if (!ok || encoded.size < 12) {
            WebPMemoryWriterClear(&encoded);
            return "WebP: cannot encode a frame (error " + std::to_string(code) + ")";
        }
        // The encoder writes a whole file; the frame holds its chunks, after RIFF and WEBP.
        const size_t body = encoded.size - 12;
        std::vector<uint8_t> head;
        putTag(head, "ANMF");
        putLittle(head, uint32_t(16 + body), 4);
        putLittle(head, uint32_t(left / 2), 3);
        putLittle(head, uint32_t(top / 2), 3);
        putLittle(head, uint32_t(rw - 1), 3);
        putLittle(head, uint32_t(rh - 1), 3);
        putLittle(head, 20, 3);  // milliseconds
        // The first replaces the canvas, the rest blend.
        head.push_back(first || alpha ? 0x02 : 0);
        std::fwrite(head.data(), 1, head.size(), out_);
        std::fwrite(encoded.mem + 12, 1, body, out_);
        WebPMemoryWriterClear(&encoded);
        previous_ = picture;
        return writeError(out_);
    }

    std::string finish() override {
        const long size = std::ftell(out_);
        if (size < 0) return std::string("write failed: ") + std::strerror(errno);
        std::vector<uint8_t> riff;
        putLittle(riff, uint32_t(size - 8), 4);
        const uint8_t flags = 0x02 | (transparent_ ? 0x10 : 0);  // animation, alpha
        if (std::fseek(out_, 4, SEEK_SET) != 0 || std::fwrite(riff.data(), 1, 4, out_) != 4 ||
            std::fseek(out_, 20, SEEK_SET) != 0 || std::fwrite(&flags, 1, 1, out_) != 1)
            return std::string("write failed: ") + std::strerror(errno);
        // The canvas's colour before the first frame, as the frames' background: transparent
        // white where they have alpha.
        static const uint8_t clear[4] = {0xFF, 0xFF, 0xFF, 0};
        if ((clearBackground_ &&
             (std::fseek(out_, 38, SEEK_SET) != 0 || std::fwrite(clear, 1, 4, out_) != 4)) ||
            std::fseek(out_, 0, SEEK_END) != 0)
            return std::string("write failed: ") + std::strerror(errno);
        return writeError(out_);
    }

  private:
    FILE* out_;
    WebPConfig config_;
    Picture previous_;
    bool transparent_ = false;      // whether any frame leaves pixels of the one before
    bool clearBackground_ = false;  // whether the frames have alpha of their own
};

}  // namespace

std::unique_ptr<MovieWriter> openWebp(FILE* out, int width, int height, std::string& error) {
    auto movie = std::make_unique<WebpMovie>(out, width, height, error);
    if (!error.empty()) movie.reset();
    return movie;
}
