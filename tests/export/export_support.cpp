// SPDX-License-Identifier: MIT
#include "export_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <webp/demux.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Runs programs as child processes with their output captured in scratch files, and turns what
// they wrote into strings, pixels or numbers that a test can compare. runExport and runTool both
// go through run, which keeps a ScratchDir of its own and loads the captured text with readFile
// before that folder goes. The readers that return an Image pack each pixel as 0xRRGGBB, so
// pictures from PNG, PPM and WebP compare directly. The process helpers read /proc and so depend
// on Linux.
ScratchDir::ScratchDir() {
    // A writable array, because mkdtemp replaces the X's in place.
    char name[] = "/tmp/orbitrel-export-test-XXXXXX";
    if (!mkdtemp(name)) throw std::runtime_error("mkdtemp failed");
    path_ = name;
}

ScratchDir::~ScratchDir() {
    // The entries go first, since rmdir takes only an empty folder.
    for (const std::string& f : files()) std::remove(path(f).c_str());
    rmdir(path_.c_str());
}

std::vector<std::string> ScratchDir::files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path_.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    // readdir promises no order; sorting lets a test compare the names with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// The child inherits descriptors 1 and 2, so this process points its own at the capture files
// while the child starts and then puts them back.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              double seconds) {
    ScratchDir capture;
    const std::string out = capture.path("out"), err = capture.path("err");
    // The child's output goes to files: ChildProcess gives it /dev/null or this process's own.
    const int saved[2] = {dup(STDOUT_FILENO), dup(STDERR_FILENO)};
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // Text still buffered here would otherwise be flushed later into the child's capture files.
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(outFd, STDOUT_FILENO);
    dup2(errFd, STDERR_FILENO);
    RunResult result;
    {
        ChildProcess child(argv, env);
        // Restored as soon as the child is started, so that this process's later messages go to
        // their usual place.
        dup2(saved[0], STDOUT_FILENO);
        dup2(saved[1], STDERR_FILENO);
        const auto status = child.waitExit(seconds);
        result.status = status ? *status : -1;
    }
    for (int fd : {saved[0], saved[1], outFd, errFd}) close(fd);
    // Read once the block above has ended the ChildProcess, and before capture deletes the files.
    result.out = readFile(out);
    result.err = readFile(err);
    return result;
}

// A non-zero status is recorded as a test failure but does not stop the caller, which still gets
// the output.
RunResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    RunResult r = run(argv, env);
    if (r.status != 0)
        ADD_FAILURE() << argv.at(0) << " exited with status " << r.status << ": " << r.err;
    return r;
}

// The status is left to the caller, since some tests expect the run to fail.
RunResult runExport(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv = {ORBITREL_EXPORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return run(argv, env);
}

// A file that cannot be opened gives "", just as an empty one does.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Looks through the links in /proc/PID/fd for regular files under dir; when several match, the
// last one listed gives the size.
long long openFileSize(pid_t pid, const std::string& dir) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    // The closing slash keeps folder "/tmp/a" from matching a file in "/tmp/ab".
    const std::string prefix = !dir.empty() && dir.back() == '/' ? dir : dir + "/";
    long long size = -1;
    if (DIR* d = opendir(fds.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string link = fds + "/" + e->d_name;
            char target[4096];
            const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
            // readlink adds no terminating zero, so the string is built from the length n.
            if (n <= 0 || std::string(target, size_t(n)).rfind(prefix, 0) != 0) continue;
            struct stat s;
            // stat follows the /proc link to the open file itself, which works even when the file
            // has no name left.
            if (stat(link.c_str(), &s) == 0 && S_ISREG(s.st_mode)) size = s.st_size;
        }
        closedir(d);
    }
    return size;
}

std::vector<ProcessEntry> childrenOf(pid_t parent) {
    std::vector<ProcessEntry> children;
    DIR* d = opendir("/proc");
    if (!d) return children;
    while (dirent* e = readdir(d)) {
        const pid_t pid = pid_t(std::atoi(e->d_name));
        // atoi gives 0 for entries that are not processes, such as "self".
        if (pid <= 0) continue;
        // "pid (name) state ppid ...": the name may hold spaces and parentheses.
        const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
        // First "(" to last ")": "12 (a) b) S 7" gives the name "a) b", state S and parent 7.
        const size_t open = stat.find('('), close = stat.rfind(')');
        // A process that ended since it was listed reads as "" and is skipped here.
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::istringstream rest(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (rest >> state >> ppid && ppid == parent)
            children.push_back({pid, stat.substr(open + 1, close - open - 1)});
    }
    closedir(d);
    std::sort(children.begin(), children.end(),
              [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
    return children;
}

std::string reapChildren() {
    std::string names;
    for (const ProcessEntry& c : childrenOf(getpid())) {
        names += (names.empty() ? "" : ", ") + c.name + " " + std::to_string(c.pid);
        kill(c.pid, SIGKILL);
        // SIGKILL does nothing to a child that has already ended, but waitpid still clears its
        // entry.
        waitpid(c.pid, nullptr, 0);
    }
    return names;
}

bool fileExists(const std::string& path) {
    struct stat s;
    return stat(path.c_str(), &s) == 0;
}

Image readPng(const std::string& path) {
    Image image;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    // Set between the two calls, this makes libpng convert any PNG to three 8-bit channels; the
    // row stride of 0 below means rows without padding.
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> bytes(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) return image;
    image.width = int(png.width);
    image.height = int(png.height);
    // Bytes 12 34 56 (hex) become 0x123456.
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        image.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return image;
}

Image readPpm(const std::string& path) {
    Image image;
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxValue = 0;
    in >> magic >> image.width >> image.height >> maxValue;
    // Exactly one whitespace byte ends the header; skipping more could swallow pixels whose value
    // happens to be a space or newline.
    in.get();
    if (magic != "P6" || maxValue != 255 || !in) return Image();
    std::vector<unsigned char> bytes(size_t(image.width) * image.height * 3);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    // A file cut short gives an empty Image, not a partial one.
    if (!in) return Image();
    for (size_t i = 0; i < bytes.size(); i += 3)
        image.rgb.push_back(uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2]);
    return image;
}

std::vector<std::vector<uint8_t>> readWebpRgba(const std::string& path, int& width, int& height) {
    std::vector<std::vector<uint8_t>> frames;
    const std::string bytes = readFile(path);
    // WebPData only points at bytes, which must therefore outlive the decoder.
    const WebPData data = {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    if (!WebPAnimDecoderOptionsInit(&options)) return frames;
    options.color_mode = MODE_RGBA;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return frames;
    WebPAnimInfo info;
    uint8_t* pixels = nullptr;
    int timestamp = 0;
    if (WebPAnimDecoderGetInfo(decoder, &info)) {
        width = int(info.canvas_width);
        height = int(info.canvas_height);
        // The decoder owns pixels and reuses the buffer, so each frame is copied out before the
        // next call.
        while (WebPAnimDecoderGetNext(decoder, &pixels, &timestamp))
            frames.emplace_back(pixels, pixels + size_t(width) * height * 4);
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}

std::vector<Image> readWebpFrames(const std::string& path) {
    int width = 0, height = 0;
    std::vector<Image> frames;
    // readWebpRgba runs once, before the first pass, so width and height are already set in the
    // body; alpha is dropped.
    for (const std::vector<uint8_t>& pixels : readWebpRgba(path, width, height)) {
        Image image;
        image.width = width;
        image.height = height;
        for (size_t i = 0; i < size_t(width) * height; i++)
            image.rgb.push_back(uint32_t(pixels[4 * i]) << 16 | uint32_t(pixels[4 * i + 1]) << 8 |
                                pixels[4 * i + 2]);
        frames.push_back(std::move(image));
    }
    return frames;
}

// -count_frames makes ffprobe decode the stream and count what it gets; a field it does not print
// keeps its default.
VideoInfo probeVideo(const std::string& path) {
    const RunResult r =
        runTool({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                 "-show_entries", "stream=nb_read_frames,width,height,r_frame_rate", "-of",
                 "default=noprint_wrappers=1", path});
    VideoInfo info;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "width") info.width = value;
        if (key == "height") info.height = value;
        if (key == "nb_read_frames") info.frames = value;
        // Kept as text, because atoi would cut "50/1" to 50.
        if (key == "r_frame_rate") info.rate = line.substr(eq + 1);
    }
    return info;
}
