// SPDX-License-Identifier: MIT
// orbitrel-export's ways of writing frames: the encoder on a thread of its own against the
// same work done in line, numbered sequences of pictures, standard output, and the progress
// line on a terminal.
#include "e2e/e2e.h"
#include "export_support.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace {

const char* const kSerial = "ORBITREL_EXPORT_PIPELINE=serial";

// The encoder behind its queue gives the bytes the drawing thread gives when it encodes each
// frame itself, for every format.
TEST(ExportPipeline, OverlappedWritesTheSerialBytes) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> base = {"--frames", "2", "--count", "40", "--size", "320x240"};
    for (const char* keys : {"z", "2zz"}) {
        for (const char* ext : {"gif", "webp", "webm", "mp4"}) {
            SCOPED_TRACE(std::string(ext) + ", keys " + keys);
            const std::string overlapped = dir.path(std::string("overlapped.") + ext);
            const std::string serial = dir.path(std::string("serial.") + ext);
            std::vector<std::string> args = base;
            args.insert(args.end(), {"--keys", keys});
            args.push_back(overlapped);
            ASSERT_EQ(runExport(args, {server.envDisplay()}).status, 0);
            args.back() = serial;
            ASSERT_EQ(runExport(args, {server.envDisplay(), kSerial}).status, 0);
            const std::string a = readFile(overlapped), b = readFile(serial);
            EXPECT_GT(a.size(), 1000u);
            EXPECT_TRUE(a == b) << a.size() << " bytes against " << b.size();
        }
    }
}

// The benchmark's switch that drops the frames writes no file, keeps an older one, and says
// so, for a movie of each kind and a numbered run.
TEST(ExportPipeline, DiscardWritesNothingAndSaysSo) {
    ScratchDir dir;
    for (const char* name : {"old.gif", "old.mp4", "n%d.png"}) {
        SCOPED_TRACE(name);
        const bool numbered = std::string(name).find('%') != std::string::npos;
        if (!numbered) {
            std::ofstream(dir.path(name)) << "older";
        }
        const RunResult r = runExport({"--count", "5", "--size", "64x48", dir.path(name)},
                                      {"DISPLAY=", "ORBITREL_EXPORT_PIPELINE=discard"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("ORBITREL_EXPORT_PIPELINE=discard: the frames were drawn and "
                             "dropped; nothing was written"),
                  std::string::npos)
            << r.err;
        if (!numbered) {
            EXPECT_EQ(readFile(dir.path(name)), "older");
        }
    }
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"old.gif", "old.mp4"}));
}

// Numbered stills are the stills of those frame numbers, in one run, written by the second
// thread (pixels) or drawn one by one (vectors), and the same in-line.
TEST(ExportSequence, CountGivesThatManyStills) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    ASSERT_EQ(mkdir(dir.path("frames").c_str(), 0755), 0);
    const RunResult r = runExport(
        {"--frames", "4", "--count", "10", "--size", "160x120", dir.path("frames/f%04d.png")}, env);
    ASSERT_EQ(r.status, 0) << r.err;
    ScratchDir serial;
    ASSERT_EQ(
        runExport({"--frames", "4", "--count", "10", "--size", "160x120", serial.path("f%04d.png")},
                  {server.envDisplay(), kSerial})
            .status,
        0);
    std::vector<std::string> want;
    for (int k = 4; k < 14; k++) {
        char name[16];
        std::snprintf(name, sizeof name, "f%04d.png", k);
        want.push_back(name);
        const std::string still = dir.path("still.png");
        ASSERT_EQ(
            runExport({"--frames", std::to_string(k), "--size", "160x120", still}, env).status, 0);
        EXPECT_EQ(readFile(dir.path(std::string("frames/") + name)), readFile(still)) << name;
        EXPECT_EQ(readFile(serial.path(name)), readFile(still)) << name << ", in line";
    }
    ScratchDir frames;
    EXPECT_EQ(
        runExport({"--frames", "4", "--count", "10", "--size", "160x120", frames.path("f%04d.png")},
                  env)
            .status,
        0);
    EXPECT_EQ(frames.files(), want);

    // A PPM sequence and the literal per cent sign; vector pictures drawn one by one.
    ScratchDir other;
    ASSERT_EQ(runExport({"--count", "3", "--size", "160x120", other.path("p%%%d.ppm")}, env).status,
              0);
    ASSERT_EQ(
        runExport({"--frames", "7", "--count", "2", "--size", "160x120", other.path("v%d.svg")},
                  env)
            .status,
        0);
    EXPECT_EQ(other.files(),
              (std::vector<std::string>{"p%0.ppm", "p%1.ppm", "p%2.ppm", "v7.svg", "v8.svg"}));
    for (int k = 0; k < 3; k++) {
        const std::string still = dir.path("still.ppm");
        ASSERT_EQ(
            runExport({"--frames", std::to_string(k), "--size", "160x120", still}, env).status, 0);
        EXPECT_EQ(readFile(other.path("p%" + std::to_string(k) + ".ppm")), readFile(still));
    }
    for (int k = 7; k < 9; k++) {
        const std::string still = dir.path("still.svg");
        ASSERT_EQ(
            runExport({"--frames", std::to_string(k), "--size", "160x120", still}, env).status, 0);
        const std::string a = readFile(other.path("v" + std::to_string(k) + ".svg"));
        EXPECT_GT(a.size(), 1000u);
        EXPECT_TRUE(a == readFile(still)) << "v" << k << ".svg";
    }
}

// A sequence that fails leaves none of its files: one whose last name is taken by a folder,
// and one stopped by a signal half way.
TEST(ExportSequence, FailureLeavesNoFiles) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.path("f0005.png").c_str(), 0755), 0);
    const RunResult r =
        runExport({"--count", "6", "--size", "64x48", dir.path("f%04d.png")}, {"DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + dir.path("f0005.png") + "'"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"f0005.png"});
    rmdir(dir.path("f0005.png").c_str());

    {
        ChildProcess tool(
            {ORBITREL_EXPORT_BINARY, "--count", "1000000", "--size", "64x48", dir.path("g%d.ppm")},
            {"DISPLAY="}, true);
        // The frames gather in a hidden folder until the run is complete.
        auto written = [&] {
            const std::vector<std::string> names = dir.files();
            if (names.size() != 1) return size_t(0);
            struct stat s;
            const std::string hidden = dir.path(names[0]);
            return stat((hidden + "/20").c_str(), &s) == 0 ? size_t(20) : size_t(0);
        };
        for (int i = 0; i < 1200 && written() == 0; i++) sleepSeconds(0.05);
        ASSERT_EQ(written(), 20u) << "no frames written";
        kill(tool.pid(), SIGTERM);
        EXPECT_EQ(tool.waitExit(20), 128 + SIGTERM);
    }
    EXPECT_TRUE(dir.files().empty()) << dir.files().front();
}

// "-" writes the bytes the file would hold, the seeking MP4 included, and a failure writes
// nothing there.
TEST(ExportStandardOutput, EqualsTheFile) {
    XServer server;
    ScratchDir dir;
    const std::vector<std::string> env = {server.envDisplay()};
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"png", {"--frames", "3"}},
        {"svg", {"--frames", "3"}},
        {"gif", {"--count", "5"}},
        {"mp4", {"--count", "5"}},
    };
    for (const auto& [format, extra] : cases) {
        SCOPED_TRACE(format);
        std::vector<std::string> args = extra;
        args.insert(args.end(), {"--size", "160x120"});
        std::vector<std::string> file = args;
        file.push_back(dir.path(std::string("out.") + format));
        ASSERT_EQ(runExport(file, env).status, 0);
        args.insert(args.end(), {"--format", format, "-"});
        const RunResult piped = runExport(args, env);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_GT(piped.out.size(), 100u);
        EXPECT_TRUE(piped.out == readFile(dir.path(std::string("out.") + format)));
    }
    const RunResult bad = runExport({"--format", "mp4", "--size", "161x120", "-"}, env);
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.out.empty());
}

TEST(ExportBadInput, NumberedAndStandardOutputMistakes) {
    ScratchDir dir;
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-"}, "OUTPUT - (standard output) needs --format F"},
        {{"--format", "jpg", "-"}, "--format wants png, ppm, svg, pdf, eps, gif"},
        {{"OUTPUT%d%d.png"}, "more than one frame number"},
        {{"OUTPUT%x.png"}, "a % in OUTPUT starts the frame number"},
        {{"OUTPUT%.png"}, "a % in OUTPUT starts the frame number"},
        {{"OUTPUT%4d.png"}, "the frame number pads with zeros, as %04d, not with spaces as %4d"},
        {{"OUTPUT%-4d.png"}, "a % in OUTPUT starts the frame number: %d or %04d"},
        {{"OUTPUT%d/a.png"}, "the frame number goes in the file's name"},
        {{"OUTPUT%d.gif"}, "a numbered OUTPUT holds pictures"},
        {{"OUTPUT%d.png", "--count", "0"}, "--count wants a positive whole number"},
    };
    for (const auto& [given, message] : cases) {
        std::vector<std::string> args;
        for (const std::string& a : given)
            args.push_back(a.rfind("OUTPUT", 0) == 0 ? dir.path(a.substr(6)) : a);
        SCOPED_TRACE(message);
        const RunResult r = runExport(args, {"DISPLAY="});
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(r.out.empty());
        EXPECT_TRUE(dir.files().empty()) << dir.files().front();
    }
}

/// Runs the tool with its standard error on a new terminal; what it wrote there.
std::string runOnTerminal(const std::vector<std::string>& args, const std::string& env) {
    int terminal = -1;
    std::vector<std::string> argv = {ORBITREL_EXPORT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        const int devnull = open("/dev/null", O_WRONLY);
        dup2(devnull, STDOUT_FILENO);
        putenv(const_cast<char*>(env.c_str()));
        execv(raw[0], raw.data());
        _exit(127);
    }
    std::string seen;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n <= 0) break;  // EIO once the tool has closed its side
        seen.append(buffer, size_t(n));
    }
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    return seen;
}

// On a terminal a run longer than a second counts the frames it writes (those --frames moves
// past are not drawn), on one line rewritten in place, which ends with the whole count.
TEST(ExportProgress, CountsFramesOnATerminal) {
    XServer server;
    ScratchDir dir;
    const std::string seen = runOnTerminal(
        {"--frames", "2000", "--count", "4000", "--size", "64x48", dir.path("long.gif")},
        server.envDisplay());
    EXPECT_NE(seen.find("\rorbitrel-export: frame "), std::string::npos) << seen;
    EXPECT_NE(seen.find("orbitrel-export: frame 4000 of 4000\r\n"), std::string::npos)
        << seen.substr(seen.size() > 200 ? seen.size() - 200 : 0);
    EXPECT_TRUE(fileExists(dir.path("long.gif")));
}

}  // namespace
