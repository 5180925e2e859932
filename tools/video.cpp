// SPDX-License-Identifier: MIT
#include "cleanup.h"
#include "writers.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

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
        // A pipe holds 64 KiB unless asked for more: a frame then costs ffmpeg's reading thread
        // dozens of wake-ups. A whole frame where the system allows it, else its most.
        const long frame = long(width) * height * 3;
        if (fcntl(input[1], F_SETPIPE_SZ, int(std::min(frame, long(1) << 26))) < 0) {
            long most = 1 << 20;
            if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
                if (std::fscanf(limit, "%ld", &most) != 1) most = 1 << 20;
                std::fclose(limit);
            }
            fcntl(input[1], F_SETPIPE_SZ, int(std::min(frame, most)));
        }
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

std::unique_ptr<MovieWriter> openVideo(Format format, const std::string& path, int width,
                                       int height, Quality quality, std::string& error) {
    auto movie = std::make_unique<VideoMovie>(format, path, width, height, quality, error);
    if (!error.empty()) movie.reset();
    return movie;
}
