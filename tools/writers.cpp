// SPDX-License-Identifier: MIT
#include "writers.h"

#include "cleanup.h"

#include <fcntl.h>
#include <gif_lib.h>
#include <png.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/encode.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

namespace {

std::string writeError(FILE* out) {
    return std::ferror(out) ? std::string("write failed: ") + std::strerror(errno) : "";
}

// --- PNG --------------------------------------------------------------------------------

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
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return "PNG: " + error;
    }
    png_set_write_fn(png, out, pngWrite, pngFlush);
    const bool alpha = !picture.alpha.empty();
    png_set_IHDR(png, info, picture.width, picture.height, 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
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
    std::fwrite(picture.rgb.data(), 1, picture.rgb.size(), out);
    return writeError(out);
}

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

// --- GIF --------------------------------------------------------------------------------

uint32_t pixelAt(const Picture& p, size_t i) {
    return uint32_t(p.rgb[3 * i]) << 16 | uint32_t(p.rgb[3 * i + 1]) << 8 | p.rgb[3 * i + 2];
}

/// Every frame after the first holds only the rectangle that changed, with the pixels that did
/// not change transparent over the frame before; each frame has its own exact palette while it
/// needs at most 255 colours, and a fixed colour cube beyond that.
class GifMovie : public MovieWriter {
  public:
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
        if (gif_) EGifCloseFile(gif_, nullptr);
    }

    std::string add(const Picture& picture) override {
        const int w = picture.width, h = picture.height;
        int left = 0, top = 0, right = w - 1, bottom = h - 1;
        const bool first = previous_.rgb.empty();
        if (!first) {
            left = w, top = h, right = -1, bottom = -1;
            for (int y = 0; y < h; y++)
                for (int x = 0; x < w; x++) {
                    const size_t i = size_t(y) * w + x;
                    if (pixelAt(picture, i) == pixelAt(previous_, i)) continue;
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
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
                if (index.emplace(c, int(colours.size())).second) colours.push_back(c);
            }
        const bool exact = colours.size() <= 255;
        if (!exact) {
            colours.clear();
            for (int r = 0; r < 6; r++)
                for (int g = 0; g < 7; g++)
                    for (int b = 0; b < 6; b++)
                        colours.push_back(uint32_t(r * 51) << 16 | uint32_t(g * 255 / 6) << 8 |
                                          uint32_t(b * 51));
        }
        const int transparent = int(colours.size());
        int mapSize = 2;
        while (mapSize < transparent + 1) mapSize *= 2;
        ColorMapObject* map = GifMakeMapObject(mapSize, nullptr);
        if (!map) return "GIF: out of memory";
        for (int k = 0; k < mapSize; k++) {
            const uint32_t c = k < transparent ? colours[k] : 0xFFFFFF;
            map->Colors[k] = {GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)};
        }

        GraphicsControlBlock control = {};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = 2;  // hundredths of a second
        control.TransparentColor = first ? NO_TRANSPARENT_COLOR : transparent;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        const bool described =
            EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, extension) != GIF_ERROR &&
            EGifPutImageDesc(gif_, left, top, rw, rh, false, map) != GIF_ERROR;
        GifFreeMapObject(map);
        if (!described) return failure();

        std::vector<GifPixelType> line(rw);
        for (int y = top; y <= bottom; y++) {
            for (int x = left; x <= right; x++) {
                const size_t i = size_t(y) * w + x;
                const uint32_t c = pixelAt(picture, i);
                int k = transparent;
                if (changed(i)) k = exact ? index[c] : nearestInCube(c);
                line[x - left] = GifPixelType(k);
            }
            if (EGifPutLine(gif_, line.data(), rw) == GIF_ERROR) return failure();
        }
        previous_ = picture;
        return writeError(out_);
    }

    std::string finish() override {
        int code = 0;
        const int result = EGifCloseFile(gif_, &code);
        gif_ = nullptr;
        if (result == GIF_ERROR) return std::string("GIF: ") + GifErrorString(code);
        return writeError(out_);
    }

  private:
    static int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
        return int(std::fwrite(bytes, 1, size_t(length), static_cast<FILE*>(gif->UserData)));
    }
    static int nearestInCube(uint32_t c) {
        const int r = ((c >> 16 & 0xFF) + 25) / 51, g = ((c >> 8 & 0xFF) * 6 + 127) / 255,
                  b = ((c & 0xFF) + 25) / 51;
        return (r * 7 + g) * 6 + b;
    }
    std::string failure() const {
        const std::string written = writeError(out_);
        return written.empty() ? std::string("GIF: ") + GifErrorString(gif_->Error) : written;
    }

    FILE* out_;
    GifFileType* gif_ = nullptr;
    Picture previous_;
};

// --- WebP -------------------------------------------------------------------------------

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

// --- ffmpeg -----------------------------------------------------------------------------

/// Keeps what a child writes on a pipe, up to a bound; false once the pipe is at its end.
bool readSome(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) < 0 && errno == EINTR) {
    }
    if (n <= 0) return false;
    if (into.size() < 65536) into.append(buffer, size_t(n));
    return true;
}

/// Reads both pipes to their end, whichever has something, and closes them.
void readToEnd(int out, std::string& outText, int err, std::string& errText) {
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; i++)
            if (fds[i].fd >= 0 && fds[i].revents && !readSome(fds[i].fd, i ? errText : outText)) {
                close(fds[i].fd);
                fds[i].fd = -1;
            }
    }
    for (const pollfd& p : fds)
        if (p.fd >= 0) close(p.fd);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (size_t p = 0; (p = text.find(from, p)) != std::string::npos; p += to.size())
        text.replace(p, from.size(), to);
}

/// The first line a child printed, with the file called "the file" and without the
/// "[component @ address] " that ffmpeg puts before it.
std::string firstLine(const std::string& text, const std::string& path) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.rfind('[', 0) == 0 && line.find(" @ 0x") != std::string::npos) {
        const size_t close = line.find("] ");
        if (close != std::string::npos) line.erase(0, close + 2);
    }
    replaceAll(line, "file:" + path, "the file");
    replaceAll(line, path, "the file");
    return line;
}

/// Raw frames into ffmpeg's standard input; ffmpeg encodes them and writes the file. Its
/// arguments go straight to exec, so no shell ever reads the path. ffmpeg may end with status
/// 0 after a failed write, so the run also fails on any error ffmpeg prints, and the finished
/// file must read back with the frames that were sent.
class VideoMovie : public MovieWriter {
  public:
    VideoMovie(Format format, const std::string& path, int width, int height, Quality quality,
               std::string& error)
        : path_(path), width_(width), height_(height) {
        const std::string size = std::to_string(width) + "x" + std::to_string(height);
        std::vector<std::string> args = {
            "ffmpeg",   "-hide_banner", "-loglevel", "error",       "-nostdin", "-f",
            "rawvideo", "-pix_fmt",     "rgb24",     "-video_size", size,       "-framerate",
            "50",       "-i",           "pipe:0",    "-threads",    "4"};
        // RGB becomes YUV by the BT.709 matrix in the studio range, and the file says so, so
        // that a player turns it back by the same matrix rather than guessing one.
        const std::string chroma = quality == Quality::high ? "yuv444p" : "yuv420p";
        args.insert(args.end(),
                    {"-vf", "scale=out_color_matrix=bt709:out_range=tv,format=" + chroma,
                     "-pix_fmt", chroma, "-color_primaries", "bt709", "-color_trc", "bt709",
                     "-colorspace", "bt709", "-color_range", "tv"});
        const std::vector<std::string> codec =
            format == Format::mp4
                ? std::vector<std::string>{"-c:v", "libx264",   "-preset",    "medium", "-crf",
                                           "18",   "-movflags", "+faststart", "-f",     "mp4"}
                // bitexact: fixed track numbers instead of random ones
                : std::vector<std::string>{"-c:v",      "libvpx-vp9", "-crf",      "30",
                                           "-b:v",      "0",          "-deadline", "good",
                                           "-cpu-used", "4",          "-row-mt",   "1",
                                           "-fflags",   "+bitexact",  "-f",        "webm"};
        args.insert(args.end(), codec.begin(), codec.end());
        // "file:" keeps ffmpeg from reading a protocol or an option into the path.
        args.insert(args.end(), {"-y", "file:" + path});

        int input[2], errors[2];
        if (pipe2(input, O_CLOEXEC) != 0) {
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            return;
        }
        if (pipe2(errors, O_CLOEXEC) != 0) {
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            close(input[0]);
            close(input[1]);
            return;
        }
        pid_ = startChild(args, {input[0], -1, errors[1]});
        close(input[0]);
        close(errors[1]);
        if (pid_ < 0) {
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            close(input[1]);
            close(errors[0]);
            return;
        }
        // Frames go in as fast as ffmpeg takes them while its error output is read beside.
        fcntl(input[1], F_SETFL, O_NONBLOCK);
        pipe_ = input[1];
        errors_ = errors[0];
    }
    ~VideoMovie() override {
        if (pipe_ >= 0) close(pipe_);
        if (errors_ >= 0) close(errors_);
        if (pid_ > 0) stopChild(pid_);
    }

    std::string add(const Picture& picture) override {
        if (ended_) return result_;
        if (!send(picture.rgb.data(), picture.rgb.size())) {
            const std::string ended = end();
            if (!ended.empty()) return ended;
            result_ = "ffmpeg stopped reading after " + std::to_string(frames_) + " frames";
            return result_;
        }
        frames_++;
        return "";
    }

    std::string finish() override {
        if (ended_) return result_;
        const std::string ended = end();
        if (!ended.empty()) return ended;
        result_ = verify();
        return result_;
    }

  private:
    bool send(const unsigned char* p, size_t left) {
        while (left > 0) {
            pollfd fds[2] = {{pipe_, POLLOUT, 0}, {errors_, POLLIN, 0}};
            if (poll(fds, errors_ >= 0 ? 2 : 1, -1) < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (errors_ >= 0 && fds[1].revents && !readSome(errors_, errorText_)) {
                close(errors_);
                errors_ = -1;
            }
            if (!fds[0].revents) continue;
            const ssize_t n = write(pipe_, p, left);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) return false;
            p += n;
            left -= size_t(n);
        }
        return true;
    }

    /// Closes ffmpeg's input, reads the rest of its error output and waits for it: what went
    /// wrong, or "".
    std::string end() {
        ended_ = true;
        close(pipe_);
        pipe_ = -1;
        std::string unused;
        readToEnd(-1, unused, errors_, errorText_);
        errors_ = -1;
        const int status = waitChild(pid_);
        pid_ = 0;
        result_ = describeExit("ffmpeg", "ffmpeg", status);
        const std::string said = firstLine(errorText_, path_);
        if (!said.empty() && !WIFSIGNALED(status))
            result_ = result_.empty() ? "ffmpeg: " + said : result_ + ": " + said;
        return result_;
    }

    /// The finished file read back by ffprobe: it must parse, with the frames sent at the size
    /// asked for.
    std::string verify() {
        int out[2], err[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return std::string("cannot start ffprobe: ") + strerror(errno);
        if (pipe2(err, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return std::string("cannot start ffprobe: ") + strerror(errno);
        }
        const pid_t probe =
            startChild({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets",
                        "-show_entries", "stream=nb_read_packets,width,height", "-of",
                        "default=noprint_wrappers=1", "file:" + path_},
                       {-1, out[1], err[1]});
        close(out[1]);
        close(err[1]);
        if (probe < 0) {
            close(out[0]);
            close(err[0]);
            return std::string("cannot start ffprobe: ") + strerror(errno);
        }
        std::string text, errorText;
        readToEnd(out[0], text, err[0], errorText);
        const std::string exited = describeExit("ffprobe", "ffmpeg", waitChild(probe));
        const std::string said = firstLine(errorText, path_);
        if (!exited.empty() || !said.empty())
            return "the finished video does not read back: " + (said.empty() ? exited : said);
        const std::string want = "width=" + std::to_string(width_) +
                                 "\nheight=" + std::to_string(height_) +
                                 "\nnb_read_packets=" + std::to_string(frames_) + "\n";
        if (text != want)
            return "the finished video does not hold the " + std::to_string(frames_) +
                   " frames of " + std::to_string(width_) + "x" + std::to_string(height_) +
                   " that were sent";
        return "";
    }

    std::string path_;
    int width_, height_;
    pid_t pid_ = 0;
    int pipe_ = -1, errors_ = -1;
    long frames_ = 0;
    bool ended_ = false;
    std::string errorText_, result_;
};

}  // namespace

std::unique_ptr<MovieWriter> openMovie(Format format, FILE* out, const std::string& path, int width,
                                       int height, std::string& error, Quality quality) {
    std::unique_ptr<MovieWriter> movie;
    if (format == Format::gif)
        movie = std::make_unique<GifMovie>(out, width, height, error);
    else if (format == Format::webp)
        movie = std::make_unique<WebpMovie>(out, width, height, error);
    else
        movie = std::make_unique<VideoMovie>(format, path, width, height, quality, error);
    if (!error.empty()) movie.reset();
    return movie;
}
