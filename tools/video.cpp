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

/// Starts argv as a child whose standard input, output and error are pipes to this process,
/// each only where its end here is asked for: input to write, output and error to read.
/// Returns the child, or -1 with errno set and no pipe left open.
pid_t startOnPipes(const std::vector<std::string>& argv, int* input, int* output, int* errors) {
    int* ends[3] = {input, output, errors};
    int fds[3][2] = {{-1, -1}, {-1, -1}, {-1, -1}};
    const auto closeAll = [&] {
        const int saved = errno;
        for (auto& f : fds)
            for (int fd : f)
                if (fd >= 0) close(fd);
        errno = saved;
    };
    for (int i = 0; i < 3; i++)
        if (ends[i] && pipe2(fds[i], O_CLOEXEC) != 0) {
            closeAll();
            return -1;
        }
    // The child's end of its input pipe is the reading one, of the others the writing one.
    ChildStreams streams;
    streams.in = fds[0][0];
    streams.out = fds[1][1];
    streams.err = fds[2][1];
    const pid_t pid = startChild(argv, streams);
    if (pid < 0) {
        closeAll();
        return -1;
    }
    for (int i = 0; i < 3; i++) {
        if (!ends[i]) continue;
        const int child = i == 0 ? 0 : 1;
        close(fds[i][child]);
        *ends[i] = fds[i][1 - child];
    }
    return pid;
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
    // ffprobe reads the finished file from its standard input.
    if (line.rfind("pipe:0: ", 0) == 0) line.replace(0, 6, "the file");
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
        // ffmpeg reads an input on a thread of its own only when it has more than one: a second,
        // empty one that is never mapped takes the reading of the pipe off the thread that
        // converts the frames and hands them to the encoder. The same bytes are written.
        std::vector<std::string> args = {
            "ffmpeg",   "-hide_banner", "-loglevel",   "error", "-nostdin",   "-f", "rawvideo",
            "-pix_fmt", "rgb24",        "-video_size", size,    "-framerate", "50"};
        // The reading thread queues up to 8 frames; as many as fit in 256 MB at the largest
        // sizes. Only the memory changes.
        const long frameBytes = long(width) * height * 3;
        const long queued = std::clamp((256L << 20) / frameBytes, 1L, 8L);
        if (queued < 8) args.insert(args.end(), {"-thread_queue_size", std::to_string(queued)});
        args.insert(args.end(), {"-i", "pipe:0", "-f", "lavfi", "-i", "anullsrc=d=0", "-map", "0:v",
                                 "-threads", "4"});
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
        // Above 4K UHD the encoders' lookahead is sized to the picture: at 8192x8192 x264's
        // 40 frames and libvpx's 25 held 9 GB. Ordinary sizes keep the defaults and their
        // bytes.
        const long pixels = long(width) * height;
        if (pixels > 3840L * 2160) {
            const long ahead = std::clamp((512L << 20) / (pixels * 3 / 2), 1L, 10L);
            if (format == Format::mp4)
                args.insert(args.end(), {"-rc-lookahead", std::to_string(ahead)});
            else
                args.insert(args.end(), {"-lag-in-frames", std::to_string(ahead)});
        }
        // "file:" keeps ffmpeg from reading a protocol or an option into the path.
        args.insert(args.end(), {"-y", "file:" + path});

        pid_ = startOnPipes(args, &pipe_, nullptr, &errors_);
        if (pid_ < 0) {
            pid_ = 0;
            error = std::string("cannot start ffmpeg: ") + std::strerror(errno);
            return;
        }
        // The reader of the finished file starts now, so that its start-up (it loads all of
        // ffmpeg's libraries) passes while the frames are drawn; it waits on its input.
        probe_ = startOnPipes(
            {"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
             "stream=nb_read_packets,width,height", "-of", "default=noprint_wrappers=1", "pipe:0"},
            &probeInput_, &probeOutput_, &probeErrors_);
        if (probe_ < 0) {
            probe_ = 0;
            error = std::string("cannot start ffprobe: ") + std::strerror(errno);
            return;
        }
        // Frames go in as fast as ffmpeg takes them while its error output is read beside.
        fcntl(pipe_, F_SETFL, O_NONBLOCK);
        // A pipe holds 64 KiB unless asked for more: a frame then costs ffmpeg's reading thread
        // dozens of wake-ups. A whole frame where the system allows it, else its most.
        const long frame = long(width) * height * 3;
        if (fcntl(pipe_, F_SETPIPE_SZ, int(std::min(frame, long(1) << 26))) < 0) {
            long most = 1 << 20;
            if (FILE* limit = std::fopen("/proc/sys/fs/pipe-max-size", "re")) {
                if (std::fscanf(limit, "%ld", &most) != 1) most = 1 << 20;
                std::fclose(limit);
            }
            fcntl(pipe_, F_SETPIPE_SZ, int(std::min(frame, most)));
        }
    }
    ~VideoMovie() override {
        for (int fd : {pipe_, errors_, probeInput_, probeOutput_, probeErrors_})
            if (fd >= 0) close(fd);
        if (pid_ > 0) stopChild(pid_);
        if (probe_ > 0) stopChild(probe_);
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

    /// Hands the finished file to the waiting ffprobe while reading what it prints; false
    /// when the file cannot be read. A probe that stops reading early is judged by its exit.
    bool feedProbe(std::string& text, std::string& errorText) {
        const int file = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) return false;
        std::vector<char> buffer(1 << 20);
        size_t have = 0, sent = 0;
        bool ok = true, atEnd = false;
        while (probeInput_ >= 0) {
            if (sent == have && !atEnd) {
                ssize_t n;
                while ((n = read(file, buffer.data(), buffer.size())) < 0 && errno == EINTR) {
                }
                if (n < 0) ok = false;
                if (n <= 0) atEnd = true;
                have = n > 0 ? size_t(n) : 0;
                sent = 0;
            }
            if (atEnd && sent == have) break;
            pollfd fds[3] = {
                {probeInput_, POLLOUT, 0}, {probeOutput_, POLLIN, 0}, {probeErrors_, POLLIN, 0}};
            if (poll(fds, 3, -1) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            for (int i = 1; i < 3; i++) {
                int& fd = i == 1 ? probeOutput_ : probeErrors_;
                if (fd >= 0 && fds[i].revents && !readSome(fd, i == 1 ? text : errorText)) {
                    close(fd);
                    fd = -1;
                }
            }
            if (!fds[0].revents) continue;
            const ssize_t n = write(probeInput_, buffer.data() + sent, have - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            sent += size_t(n);
        }
        close(file);
        close(probeInput_);
        probeInput_ = -1;
        return ok;
    }

    /// The finished file read back by ffprobe: it must parse, with the frames sent at the size
    /// asked for.
    std::string verify() {
        std::string text, errorText;
        const bool fed = feedProbe(text, errorText);
        const int fedErrno = errno;
        readToEnd(probeOutput_, text, probeErrors_, errorText);
        probeOutput_ = probeErrors_ = -1;
        const std::string exited = describeExit("ffprobe", "ffmpeg", waitChild(probe_));
        probe_ = 0;
        if (!fed)
            return "the finished video does not read back: " + std::string(strerror(fedErrno));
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
    pid_t pid_ = 0, probe_ = 0;
    int pipe_ = -1, errors_ = -1;
    int probeInput_ = -1, probeOutput_ = -1, probeErrors_ = -1;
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
