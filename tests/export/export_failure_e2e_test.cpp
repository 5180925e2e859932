// SPDX-License-Identifier: MIT
// orbitrel-export when things go wrong around it: a full disk, an ffmpeg that stops early or is
// killed, the tool itself killed, and a user's own X server, which it must neither touch nor
// draw on; and the same bytes from the same command.
#include "e2e/e2e.h"
#include "export_support.h"

#include <dirent.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>

namespace {

/// The processes whose parent is parent, with their command names.
std::vector<std::pair<pid_t, std::string>> children(pid_t parent) {
    std::vector<std::pair<pid_t, std::string>> found;
    if (DIR* d = opendir("/proc")) {
        while (dirent* e = readdir(d)) {
            const pid_t pid = std::atoi(e->d_name);
            if (pid <= 0) continue;
            std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
            std::string line;
            std::getline(stat, line);
            // pid (comm) state ppid ...
            const size_t open = line.find('('), close = line.rfind(')');
            if (open == std::string::npos || close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            pid_t ppid = 0;
            rest >> state >> ppid;
            if (ppid == parent) found.emplace_back(pid, line.substr(open + 1, close - open - 1));
        }
        closedir(d);
    }
    return found;
}

std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> pids;
    for (const auto& [pid, name] : children(parent)) pids.push_back(pid);
    return pids;
}

/// The child of parent with this command name; 0 if none.
pid_t childNamed(pid_t parent, const std::string& name) {
    for (const auto& [pid, comm] : children(parent))
        if (comm == name) return pid;
    return 0;
}

/// Polls for the condition up to the given time; whether it came.
bool waitFor(const std::function<bool()>& condition, double seconds = 60) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sleepSeconds(0.01);
    }
    return true;
}

/// Orphans of the tool become this process's children while it lives, so that a process the
/// tool leaves behind shows.
class Subreaper {
  public:
    Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~Subreaper() { prctl(PR_SET_CHILD_SUBREAPER, 0); }
    Subreaper(const Subreaper&) = delete;
    Subreaper& operator=(const Subreaper&) = delete;

    /// Reaps what ends until this process has no child left but those it keeps; false if one
    /// is still running after a minute.
    static bool noChildLeft(const std::vector<pid_t>& keep = {}) {
        return waitFor([&] {
            for (pid_t pid = 0; (pid = waitpid(-1, nullptr, WNOHANG)) > 0;) {
            }
            for (pid_t child : childrenOf(getpid()))
                if (std::find(keep.begin(), keep.end(), child) == keep.end()) return false;
            return true;
        });
    }
};

/// The lines the tool writes on standard error besides the seed it reports.
std::vector<std::string> messages(const std::string& err) {
    std::vector<std::string> lines;
    std::istringstream in(err);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("orbitrel-export: seed ", 0) != 0) lines.push_back(line);
    return lines;
}

/// A failed run: one line that begins "cannot write 'OUTPUT': " and holds the cause, status 1.
void expectFailure(const RunResult& r, const std::string& output, const std::string& cause) {
    EXPECT_EQ(r.status, 1) << r.err;
    const std::vector<std::string> lines = messages(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_EQ(lines[0].rfind("orbitrel-export: cannot write '" + output + "': ", 0), 0u) << r.err;
    EXPECT_NE(lines[0].find(cause), std::string::npos) << r.err;
}

std::string environmentPath() {
    const char* path = std::getenv("PATH");
    return path ? path : "/usr/bin:/bin";
}

// --- A full disk ---------------------------------------------------------------------------

/// A small tmpfs of its own, with a filler file that leaves free bytes free; needs the right
/// to mount, which root has.
class FullDisk {
  public:
    FullDisk(long size, long free) {
        if (geteuid() != 0) {
            reason_ = "mounting a small tmpfs needs root (CI runs as root)";
            return;
        }
        const std::string options = "size=" + std::to_string(size);
        if (mount("tmpfs", dir_.path("").c_str(), "tmpfs", 0, options.c_str()) != 0) {
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
            return;
        }
        mounted_ = true;
        std::ofstream filler(path("filler"), std::ios::binary);
        filler << std::string(size_t(size - free), 'x');
    }
    ~FullDisk() {
        if (mounted_) umount(dir_.path("").c_str());
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    const std::string& skipReason() const { return reason_; }
    std::string path(const std::string& name) const { return dir_.path(name); }
    std::vector<std::string> files() const { return dir_.files(); }

  private:
    ScratchDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

struct DiskCase {
    const char* extension;
    long free;  // bytes left on the disk
};

void PrintTo(const DiskCase& c, std::ostream* os) {
    *os << "." << c.extension << " with " << c.free << " bytes free";
}

class ExportFullDisk : public ::testing::TestWithParam<DiskCase> {};

// Whatever fails to be written, and wherever (the tool's own writes, ffmpeg's packets or its
// trailer, which ffmpeg 5.1 reports with status 0): one line naming the cause, status 1, no
// file, no process; an older file under the name is kept as it was.
TEST_P(ExportFullDisk, NamesTheCauseAndLeavesNothing) {
    const DiskCase c = GetParam();
    FullDisk disk(64 * 1024, c.free);
    if (!disk.skipReason().empty()) GTEST_SKIP() << disk.skipReason();
    const std::string ext = c.extension;
    const bool movie = ext == "gif" || ext == "webp" || ext == "webm" || ext == "mp4";
    Subreaper reaper;
    for (const bool existing : {false, true}) {
        SCOPED_TRACE(existing ? "over an older file" : "a new file");
        const std::string output = disk.path("out." + ext);
        if (existing) std::ofstream(output) << "old";
        std::vector<std::string> args = {"--frames", "3", output};
        if (movie) args.insert(args.begin(), {"--count", "200"});
        const RunResult r = runExport(args);
        expectFailure(r, output, "No space left on device");
        EXPECT_TRUE(Subreaper::noChildLeft()) << "a process is left";
        std::vector<std::string> want = {"filler"};
        if (existing) want.push_back("out." + ext);
        EXPECT_EQ(disk.files(), want);
        if (existing) {
            EXPECT_EQ(readFile(output), "old");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, ExportFullDisk,
    ::testing::Values(DiskCase{"png", 4096}, DiskCase{"ppm", 4096}, DiskCase{"svg", 4096},
                      DiskCase{"pdf", 4096}, DiskCase{"eps", 4096}, DiskCase{"gif", 4096},
                      DiskCase{"webp", 4096}, DiskCase{"webm", 4096}, DiskCase{"mp4", 4096},
                      DiskCase{"gif", 40960}, DiskCase{"webp", 40960}, DiskCase{"webm", 40960},
                      DiskCase{"mp4", 40960}),
    [](const auto& info) {
        return std::string(info.param.extension) + std::to_string(info.param.free / 1024) + "K";
    });

// --- ffmpeg that does not do its work ------------------------------------------------------

struct StandIn {
    const char* name;
    const char* script;  // the body of a shell script found as ffmpeg before the real one
    const char* cause;
};

// Each stand-in fails in its own way; the run says which, for both video formats, and never
// waits for a child that is not there.
TEST(ExportFfmpeg, StandInsThatFailAreReportedAsFailures) {
    const StandIn standIns[] = {
        {"exits 0 at once", "exit 0", "ffmpeg stopped reading after 0 frames"},
        {"reads every frame, writes nothing", "exec cat >/dev/null",
         "the finished video does not read back: the file: Invalid data found when processing "
         "input"},
        {"exits 3", "cat >/dev/null; exit 3", "ffmpeg failed (status 3)"},
        {"prints an error, exits 0", "cat >/dev/null; echo 'Error writing trailer' >&2",
         "ffmpeg: Error writing trailer"},
        {"killed at once", "kill -9 $$", "ffmpeg was killed by signal 9 (Killed)"},
        // The real ffmpeg, given only the first 2 of the 20 frames it read: a valid movie.
        {"writes a valid movie of 2 frames",
         "t=$(mktemp); cat >\"$t\"; head -c 18432 \"$t\" | /usr/bin/ffmpeg \"$@\"; s=$?; "
         "rm -f \"$t\"; exit $s",
         "the finished video does not hold the 20 frames of 64x48 that were sent"},
    };
    ScratchDir bin;
    const std::vector<std::string> env = {"PATH=" + bin.path("") + ":" + environmentPath()};
    Subreaper reaper;
    for (const StandIn& s : standIns)
        for (const char* ext : {"webm", "mp4"}) {
            SCOPED_TRACE(std::string(s.name) + ", ." + ext);
            std::ofstream(bin.path("ffmpeg")) << "#!/bin/sh\n" << s.script << "\n";
            ASSERT_EQ(chmod(bin.path("ffmpeg").c_str(), 0755), 0);
            ScratchDir dir;
            const std::string output = dir.path(std::string("out.") + ext);
            const RunResult r = runExport({"--count", "20", "--size", "64x48", output}, env);
            expectFailure(r, output, s.cause);
            EXPECT_TRUE(dir.files().empty()) << dir.files().front();
            EXPECT_TRUE(Subreaper::noChildLeft()) << "a process is left";
        }
}

// Without ffmpeg on PATH a video fails with the package to install, before anything is drawn;
// the pictures need no ffmpeg, and no program at all: the PATH is an empty folder.
TEST(ExportFfmpeg, MissingFfmpegNamesThePackage) {
    ScratchDir bin, dir;
    const std::vector<std::string> env = {"PATH=" + bin.path(""), "DISPLAY="};
    const std::string output = dir.path("out.mp4");
    const RunResult r = runExport({"--count", "5", "--size", "64x48", output}, env);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot run ffmpeg (is the ffmpeg package installed?)"), std::string::npos)
        << r.err;
    EXPECT_TRUE(dir.files().empty()) << dir.files().front();
    ASSERT_EQ(runExport({"--size", "64x48", dir.path("still.png")}, env).status, 0);
}

// ffmpeg gets its input and its error output as pipes and no other descriptor of the tool's
// (each such one would also reach every program ffmpeg starts): the stand-in lists its own.
TEST(ExportFfmpeg, GetsOnlyItsStreams) {
    ScratchDir bin;
    const std::string script = bin.path("ffmpeg");
    std::ofstream(script) << "#!/bin/sh\nexec ls -l /proc/self/fd > " << bin.path("fds") << "\n";
    ASSERT_EQ(chmod(script.c_str(), 0755), 0);
    ScratchDir dir;
    const RunResult r = runExport({"--count", "3", "--size", "64x48", dir.path("out.webm")},
                                  {"PATH=" + bin.path("") + ":" + environmentPath()});
    EXPECT_EQ(r.status, 1) << "the stand-in writes no video";
    std::istringstream listing(readFile(bin.path("fds")));
    std::map<int, std::string> fds;
    std::string line;
    while (std::getline(listing, line)) {
        const size_t arrow = line.find(" -> ");
        if (arrow == std::string::npos) continue;
        const size_t space = line.rfind(' ', arrow - 1);
        fds[std::atoi(line.c_str() + space + 1)] = line.substr(arrow + 4);
    }
    ASSERT_GE(fds.size(), 3u) << readFile(bin.path("fds"));
    EXPECT_EQ(fds[0].rfind("pipe:", 0), 0u) << fds[0];
    EXPECT_EQ(fds[2].rfind("pipe:", 0), 0u) << fds[2];
    for (const auto& [fd, target] : fds) {
        // ls's own, reading the folder it lists
        if (fd > 2) {
            EXPECT_EQ(target.rfind("/proc/", 0), 0u) << fd << " -> " << target;
        }
    }
}

// The real ffmpeg killed while it writes the file: the signal is the cause given.
TEST(ExportFfmpeg, KilledWhileWritingIsReportedAsItsSignal) {
    Subreaper reaper;
    for (const char* ext : {"webm", "mp4"}) {
        SCOPED_TRACE(ext);
        ScratchDir dir;
        const std::string output = dir.path(std::string("out.") + ext);
        RunResult result;
        {
            ScratchDir capture;
            ChildProcess tool({"/bin/sh", "-c", "exec \"$0\" --count 100000 \"$1\" 2>\"$2\"",
                               ORBITREL_EXPORT_BINARY, output, capture.path("err")});
            pid_t ffmpeg = 0;
            ASSERT_TRUE(waitFor([&] {
                ffmpeg = childNamed(tool.pid(), "ffmpeg");
                return ffmpeg > 0 && openFileSize(tool.pid(), dir.path("")) > 0;
            })) << "ffmpeg never wrote";
            kill(ffmpeg, SIGKILL);
            const std::optional<int> status = tool.waitExit(60);
            result.status = status ? *status : -1;
            result.err = readFile(capture.path("err"));
        }
        expectFailure(result, output, "ffmpeg was killed by signal 9 (Killed)");
        EXPECT_TRUE(dir.files().empty()) << dir.files().front();
        EXPECT_TRUE(Subreaper::noChildLeft()) << "a process is left";
    }
}

// --- The tool killed -----------------------------------------------------------------------

// SIGKILL cannot be caught: the file being written has no name until it is complete, so
// nothing is left beside the output, and an older output is kept as it was.
TEST(ExportKilled, SigkillMidRunLeavesNoFile) {
    Subreaper reaper;
    for (const char* ext : {"gif", "webp", "webm", "mp4"}) {
        SCOPED_TRACE(ext);
        ScratchDir dir;
        const std::string output = dir.path(std::string("out.") + ext);
        std::ofstream(output) << "old";
        {
            ChildProcess tool({ORBITREL_EXPORT_BINARY, "--count", "100000", output}, {}, true);
            ASSERT_TRUE(waitFor([&] { return openFileSize(tool.pid(), dir.path("")) > 0; }))
                << "the run never wrote";
            kill(tool.pid(), SIGKILL);
            EXPECT_FALSE(tool.waitExit(60)) << "it ended on its own";
        }
        EXPECT_TRUE(Subreaper::noChildLeft()) << "a process is left";
        EXPECT_EQ(dir.files(), std::vector<std::string>{std::string("out.") + ext});
        EXPECT_EQ(readFile(output), "old");
    }
}

// The last step, the rename into place, can fail too: a folder made under the name while the
// run worked. The run says so with status 1 and leaves the folder as it found it.
TEST(ExportKilled, FailedRenameIntoPlaceIsReported) {
    ScratchDir dir;
    const std::string output = dir.path("late.gif");
    ScratchDir capture;
    int status = -1;
    {
        ChildProcess tool({"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"" + capture.path("err") + "\"",
                           ORBITREL_EXPORT_BINARY, "--count", "2000", "--size", "32x24", output},
                          {"DISPLAY="}, true);
        ASSERT_TRUE(waitFor([&] { return openFileSize(tool.pid(), dir.path("")) > 0; }))
            << "the run never wrote";
        ASSERT_EQ(mkdir(output.c_str(), 0755), 0);
        std::ofstream(output + "/inside") << "kept";
        const std::optional<int> exited = tool.waitExit(120);
        status = exited ? *exited : -1;
    }
    RunResult r;
    r.status = status;
    r.err = readFile(capture.path("err"));
    expectFailure(r, output, "Is a directory");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"late.gif"});
    EXPECT_EQ(readFile(output + "/inside"), "kept");
}

// --- A user's own X server -----------------------------------------------------------------

/// A plain Xvfb as users start it: no -noreset, so it resets whenever its last client leaves.
/// Its audit log lists every client that connects.
class BareServer {
  public:
    BareServer() {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        server_.emplace(std::vector<std::string>{"/bin/sh", "-c",
                                                 "exec Xvfb -displayfd \"$0\" -audit 4 "
                                                 "-nolisten tcp 2>\"$1\"",
                                                 std::to_string(fds[1]), log_.path("log")},
                        std::vector<std::string>{}, false, fds[1]);
        close(fds[1]);
        name_ = readDisplayName(fds[0], 30000);
    }

    std::string envDisplay() const { return "DISPLAY=" + name_; }
    bool running() { return server_->running(); }
    pid_t pid() const { return server_->pid(); }
    /// Clients that have connected so far.
    int connections() const {
        const std::string log = readFile(log_.path("log"));
        int n = 0;
        for (size_t p = 0; (p = log.find(" connected from ", p)) != std::string::npos; p++) n++;
        return n;
    }

  private:
    ScratchDir log_;
    std::optional<ChildProcess> server_;
    std::string name_;
};

// Where no EGL display can be made (here glvnd finds no vendor library), one line names the
// package that brings one, before anything is written.
TEST(ExportOffScreen, NoEglDisplayNamesThePackage) {
    ScratchDir vendors, dir;
    for (const char* name : {"still.png", "movie.gif", "f%02d.png"}) {
        SCOPED_TRACE(name);
        const RunResult r = runExport({"--size", "64x48", dir.path(name)},
                                      {"__EGL_VENDOR_LIBRARY_DIRS=" + vendors.path("")});
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(messages(r.err),
                  std::vector<std::string>{"orbitrel-export: cannot draw: no EGL display can be "
                                           "made (is the libegl-mesa0 package installed?)"});
        EXPECT_TRUE(dir.files().empty()) << dir.files().front();
    }
}

// A bare Xvfb resets when its last client leaves, and a client that connects just then fails;
// the tool never connects to the user's server, so twenty runs all work and the server has
// seen no client at all. The test's own xdpyinfo afterwards shows that it is alive and that
// its log does list clients.
TEST(ExportOffScreen, UsersBareXvfbIsNeverTouched) {
    BareServer server;
    ScratchDir dir;
    for (int i = 0; i < 20; i++) {
        SCOPED_TRACE("run " + std::to_string(i + 1));
        const RunResult r =
            runExport({"--frames", "1", dir.path("run.png")}, {server.envDisplay()});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(readPng(dir.path("run.png")).width, 640);
    }
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.connections(), 0);
    const RunResult info = runTool({"xdpyinfo"}, {server.envDisplay()});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_TRUE(waitFor([&] { return server.connections() == 1; }));
}

/// The line of xwininfo that counts the root window's children: "  0 children."
std::string rootChildren(const BareServer& server) {
    const RunResult r = runTool({"xwininfo", "-root", "-children"}, {server.envDisplay()});
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line))
        if (line.find("child") != std::string::npos) return line;
    return "no xwininfo: " + r.err;
}

// With a display the user looks at, nothing of the tool appears on it while it works: the
// server's window list is the same in the middle of a movie as before it, with no window of
// the viewer's title, and only xwininfo ever connected.
TEST(ExportOffScreen, NothingAppearsOnTheUsersDisplay) {
    BareServer server;
    const std::string before = rootChildren(server);
    ScratchDir dir;
    Subreaper reaper;
    {
        ChildProcess tool({ORBITREL_EXPORT_BINARY, "--count", "100000", dir.path("long.gif")},
                          {server.envDisplay()}, true);
        ASSERT_TRUE(waitFor([&] { return openFileSize(tool.pid(), dir.path("")) > 0; }))
            << "the run never wrote";
        EXPECT_EQ(rootChildren(server), before);
        const RunResult tree = runTool({"xwininfo", "-root", "-tree"}, {server.envDisplay()});
        EXPECT_EQ(tree.status, 0) << tree.err;
        EXPECT_EQ(tree.out.find("Orbitrel"), std::string::npos) << tree.out;
        ASSERT_TRUE(tool.running());
        kill(tool.pid(), SIGTERM);
        EXPECT_EQ(tool.waitExit(60), 128 + SIGTERM);
    }
    EXPECT_TRUE(Subreaper::noChildLeft({server.pid()})) << "a process is left";
    EXPECT_TRUE(waitFor([&] { return server.connections() == 3; }))
        << server.connections() << " clients; xwininfo three times, nothing else";
    EXPECT_TRUE(server.running());
}

// --- The same bytes ------------------------------------------------------------------------

class ExportSameBytes : public ::testing::TestWithParam<const char*> {};

// The same command twice gives the same file, byte for byte, in every format: no clock, random
// id or path inside it.
TEST_P(ExportSameBytes, TwoRunsGiveIdenticalFiles) {
    const std::string ext = GetParam();
    ScratchDir dir;
    const std::string output = dir.path("same." + ext);
    std::vector<std::string> args = {"--seed", "11", "--keys", "r2", "--frames", "4", output};
    if (ext == "gif" || ext == "webp" || ext == "webm" || ext == "mp4")
        args.insert(args.begin(), {"--count", "12"});
    RunResult r = runExport(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string first = readFile(output);
    ASSERT_FALSE(first.empty());
    r = runExport(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(output) == first) << "the second run's file differs";
}

INSTANTIATE_TEST_SUITE_P(Formats, ExportSameBytes,
                         ::testing::Values("png", "ppm", "svg", "pdf", "eps", "gif", "webp", "webm",
                                           "mp4"),
                         [](const auto& info) { return std::string(info.param); });

// The vector pictures' creation date is SOURCE_DATE_EPOCH's, in UTC, or the start of 1970; the
// PDF rewritten in place still reads (its offsets have not moved).
TEST(ExportSameBytes, CreationDateFromSourceDateEpoch) {
    ScratchDir dir;
    const struct {
        std::vector<std::string> env;
        const char *text, *pdf;
    } cases[] = {
        {{"SOURCE_DATE_EPOCH="}, "Thu Jan  1 00:00:00 1970", "D:19700101000000"},
        {{"SOURCE_DATE_EPOCH=1700000000"}, "Tue Nov 14 22:13:20 2023", "D:20231114221320"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.env[0]);
        for (const char* name : {"date.svg", "date.eps", "date.pdf"}) {
            const RunResult r = runExport({dir.path(name)}, c.env);
            ASSERT_EQ(r.status, 0) << r.err;
        }
        EXPECT_NE(readFile(dir.path("date.svg")).find(std::string("CreationDate: ") + c.text),
                  std::string::npos);
        EXPECT_NE(readFile(dir.path("date.eps")).find(std::string("%%CreationDate: ") + c.text),
                  std::string::npos);
        EXPECT_NE(readFile(dir.path("date.pdf")).find(std::string("/CreationDate (") + c.pdf + ")"),
                  std::string::npos);
        const RunResult info = runTool({"pdfinfo", dir.path("date.pdf")}, {"TZ=UTC"});
        EXPECT_EQ(info.status, 0) << info.err;
        EXPECT_EQ(info.err, "") << "the PDF's cross references are broken";
        EXPECT_NE(info.out.find(std::string("CreationDate:    ") + c.text), std::string::npos)
            << info.out;
    }
    const RunResult bad = runExport({dir.path("bad.svg")}, {"SOURCE_DATE_EPOCH=soon"});
    expectFailure(bad, dir.path("bad.svg"), "SOURCE_DATE_EPOCH wants seconds since 1970");
    EXPECT_FALSE(fileExists(dir.path("bad.svg")));
}

}  // namespace
