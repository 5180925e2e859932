// SPDX-License-Identifier: MIT
// Running orbitrel-export and reading what it wrote: a scratch folder per test, the tool's exit
// status and standard error, and pictures decoded to compare pixel by pixel.
#ifndef ORBITREL_TESTS_EXPORT_SUPPORT_H
#define ORBITREL_TESTS_EXPORT_SUPPORT_H

#include "support/xsession.h"

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

/// A new empty folder under /tmp, removed with everything in it at the end.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(const std::string& name) const { return path_ + "/" + name; }
    /// The names of the files in the folder, hidden ones included, sorted.
    std::vector<std::string> files() const;

  private:
    std::string path_;
};

struct RunResult {
    int status = -1;  // 0 to 255; -1 when it did not end on its own
    std::string out, err;
};

/// Runs a command to its end with the given environment changes (NAME=VALUE; NAME= empties
/// it), its standard output and error captured.
RunResult run(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              double seconds = 120);

/// A tool whose output a test reads: its status is checked first, so a failing or missing
/// tool is reported as itself rather than as output that does not match.
RunResult runTool(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

/// orbitrel-export with these arguments.
RunResult runExport(const std::vector<std::string>& args, const std::vector<std::string>& env = {});

/// A PNG or binary PPM file as an Image; an empty Image when it cannot be read.
Image readPng(const std::string& path);
Image readPpm(const std::string& path);
/// The frames of an animated WebP, each composed on the canvas as it is shown.
std::vector<Image> readWebpFrames(const std::string& path);
/// The same as 8-bit red, green, blue and alpha, with the canvas's size.
std::vector<std::vector<uint8_t>> readWebpRgba(const std::string& path, int& width, int& height);

/// The size of a file that process pid holds open in folder dir, named or unnamed (a file of
/// the tool's that is not yet in place); -1 when it holds none.
long long openFileSize(pid_t pid, const std::string& dir);

/// A process as /proc lists it: running, or ended and not yet reaped.
struct ProcessEntry {
    pid_t pid;
    std::string name;
};
/// The processes whose parent is parent.
std::vector<ProcessEntry> childrenOf(pid_t parent);
/// This process's children, which as a child subreaper include the orphans of the programs it
/// ran, in one line ("Xvfb 1234, ffmpeg 1240"), or "" when it has none. Each is then killed and
/// reaped, so that none outlives the test.
std::string reapChildren();

std::string readFile(const std::string& path);
bool fileExists(const std::string& path);

/// The frame count, size and frame rate that ffprobe reads from a video's first stream.
struct VideoInfo {
    int frames = -1, width = -1, height = -1;
    std::string rate;  // frames per second as a fraction, "50/1"
};
VideoInfo probeVideo(const std::string& path);

#endif
