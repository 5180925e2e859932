// SPDX-License-Identifier: MIT
// Where orbitrel-export's output goes: through symbolic links, into devices and FIFOs, over
// files whose mode and owner stay, under any name the filesystem takes, with the standard
// streams closed; and numbered runs that leave the folder as it was when they fail.
#include "export_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <thread>

namespace {

const std::vector<std::string> kNoDisplay = {"DISPLAY="};
const std::vector<std::string> kPicture = {"--seed", "1", "--size", "64x48"};

std::vector<std::string> withArgs(std::vector<std::string> args,
                                  const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

/// What the tool writes for these arguments into a plain new file.
std::string reference(const std::vector<std::string>& args, const std::string& extension) {
    ScratchDir dir;
    const std::string file = dir.path("reference." + extension);
    const RunResult r = runExport(withArgs(args, {file}), kNoDisplay);
    EXPECT_EQ(r.status, 0) << r.err;
    return readFile(file);
}

struct stat statOf(const std::string& path, bool follow = false) {
    struct stat s = {};
    EXPECT_EQ(follow ? stat(path.c_str(), &s) : lstat(path.c_str(), &s), 0) << path;
    return s;
}

std::string linkText(const std::string& path) {
    char text[4096];
    const ssize_t n = readlink(path.c_str(), text, sizeof text);
    return n < 0 ? "" : std::string(text, size_t(n));
}

void writeFile(const std::string& path, const std::string& text, mode_t mode) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(write(fd, text.data(), text.size()), ssize_t(text.size()));
    close(fd);
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

/// The faults library's settings, with hard links and unnamed files refused where links is
/// false (as on vfat).
std::vector<std::string> faults(bool links, const std::vector<std::string>& settings) {
    std::vector<std::string> env = {"LD_PRELOAD=" ORBITREL_FS_FAULTS,
                                    "ORBITREL_NO_LINKS=" + std::string(links ? "0" : "1"),
                                    "MESA_SHADER_CACHE_DISABLE=true"};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

/// Reads a FIFO to its end on a thread of its own, as a pipe's reader would.
class FifoReader {
  public:
    explicit FifoReader(std::string path)
        : path_(std::move(path)), thread_([this] { got_ = readFile(path_); }) {}
    /// What it read; a writer that never came is stood in for, so that the read ends.
    std::string finish() {
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        thread_.join();
        return got_;
    }

  private:
    std::string path_, got_;
    std::thread thread_;
};

struct Destination {
    const char* what;
    bool rootOnly;
    // Makes what stands at the output's place in dir; returns OUTPUT.
    std::function<std::string(const ScratchDir&)> make;
    // Checks the place afterwards, given what a plain new file would hold.
    std::function<void(const ScratchDir&, const std::string&)> check;
};

const std::string kLong254 = std::string(250, 'n') + ".png";

const Destination kDestinations[] = {
    {"a copy of /dev/null, a character device", true,
     [](const ScratchDir& d) {
         EXPECT_EQ(mknod(d.path("null.png").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         return d.path("null.png");
     },
     [](const ScratchDir& d, const std::string&) {
         const struct stat s = statOf(d.path("null.png"));
         EXPECT_TRUE(S_ISCHR(s.st_mode));
         EXPECT_EQ(s.st_rdev, makedev(1, 3));
         EXPECT_EQ(d.files(), std::vector<std::string>{"null.png"});
     }},
    {"a symbolic link", false,
     [](const ScratchDir& d) {
         writeFile(d.path("target.png"), "old", 0644);
         EXPECT_EQ(symlink("target.png", d.path("link.png").c_str()), 0);
         return d.path("link.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_TRUE(S_ISLNK(statOf(d.path("link.png")).st_mode));
         EXPECT_EQ(linkText(d.path("link.png")), "target.png");
         EXPECT_TRUE(readFile(d.path("target.png")) == want);
         EXPECT_EQ(d.files(), (std::vector<std::string>{"link.png", "target.png"}));
     }},
    {"links in a chain to a new file in another folder", false,
     [](const ScratchDir& d) {
         EXPECT_EQ(mkdir(d.path("sub").c_str(), 0755), 0);
         EXPECT_EQ(symlink("sub/first.png", d.path("link.png").c_str()), 0);
         EXPECT_EQ(symlink("second.png", d.path("sub/first.png").c_str()), 0);
         return d.path("link.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_TRUE(readFile(d.path("sub/second.png")) == want);
         EXPECT_EQ(linkText(d.path("sub/first.png")), "second.png");
         EXPECT_EQ(statOf(d.path("sub/second.png")).st_mode & 07777, 0644u);
     }},
    {"a file of mode 0600", false,
     [](const ScratchDir& d) {
         writeFile(d.path("private.png"), "old", 0600);
         return d.path("private.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_EQ(statOf(d.path("private.png")).st_mode & 07777, 0600u);
         EXPECT_TRUE(readFile(d.path("private.png")) == want);
     }},
    {"a file of mode 0444", false,
     [](const ScratchDir& d) {
         writeFile(d.path("kept.png"), "old", 0444);
         return d.path("kept.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_EQ(statOf(d.path("kept.png")).st_mode & 07777, 0444u);
         EXPECT_TRUE(readFile(d.path("kept.png")) == want);
     }},
    {"a file of another owner", true,
     [](const ScratchDir& d) {
         writeFile(d.path("theirs.png"), "old", 0640);
         EXPECT_EQ(chown(d.path("theirs.png").c_str(), 65534, 65534), 0);
         return d.path("theirs.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         const struct stat s = statOf(d.path("theirs.png"));
         EXPECT_EQ(s.st_uid, 65534u);
         EXPECT_EQ(s.st_gid, 65534u);
         EXPECT_EQ(s.st_mode & 07777, 0640u);
         EXPECT_TRUE(readFile(d.path("theirs.png")) == want);
     }},
    // Replaced in one step under its name, so the file's other names keep the old contents.
    {"a file with a second hard link", false,
     [](const ScratchDir& d) {
         writeFile(d.path("one.png"), "old", 0644);
         EXPECT_EQ(link(d.path("one.png").c_str(), d.path("two.png").c_str()), 0);
         return d.path("one.png");
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_TRUE(readFile(d.path("one.png")) == want);
         EXPECT_EQ(readFile(d.path("two.png")), "old");
     }},
    {"a new 254-byte name", false, [](const ScratchDir& d) { return d.path(kLong254); },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_TRUE(readFile(d.path(kLong254)) == want);
         EXPECT_EQ(d.files(), std::vector<std::string>{kLong254});
     }},
    {"an existing 254-byte name", false,
     [](const ScratchDir& d) {
         writeFile(d.path(kLong254), "old", 0600);
         return d.path(kLong254);
     },
     [](const ScratchDir& d, const std::string& want) {
         EXPECT_TRUE(readFile(d.path(kLong254)) == want);
         EXPECT_EQ(statOf(d.path(kLong254)).st_mode & 07777, 0600u);
     }},
};

class ExportDestination : public ::testing::TestWithParam<Destination> {};

// The output is written as cp writes a file: through links, into devices, over files that
// keep their mode and owner; a picture and a movie each, the movie written by ffmpeg.
TEST_P(ExportDestination, WrittenAsCpWrites) {
    const Destination& c = GetParam();
    if (c.rootOnly && geteuid() != 0) GTEST_SKIP() << c.what << " needs root";
    for (const std::vector<std::string>& args :
         {kPicture, withArgs(kPicture, {"--count", "5", "--format", "mp4"})}) {
        SCOPED_TRACE(args.back());
        const std::string want = reference(args, "png");
        ScratchDir dir;
        const std::string output = c.make(dir);
        const RunResult r = runExport(withArgs(args, {output}), kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        c.check(dir, want);
    }
}

INSTANTIATE_TEST_SUITE_P(Places, ExportDestination, ::testing::ValuesIn(kDestinations),
                         [](const auto& info) {
                             std::string name;
                             bool upper = true;
                             for (const char* p = info.param.what; *p; p++) {
                                 if (!std::isalnum(static_cast<unsigned char>(*p))) {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? char(std::toupper(*p)) : *p;
                                 upper = false;
                             }
                             return name;
                         });

// A FIFO is opened and written, never replaced: its reader gets the whole file.
TEST(ExportDestinationFifo, ReaderGetsTheWholeFile) {
    for (const std::vector<std::string>& args :
         {kPicture, withArgs(kPicture, {"--count", "5", "--format", "mp4"})}) {
        SCOPED_TRACE(args.back());
        const std::string want = reference(args, "png");
        ASSERT_GT(want.size(), 100u);
        ScratchDir dir;
        const std::string fifo = dir.path("pipe.png");
        ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
        FifoReader reader(fifo);
        const RunResult r = runExport(withArgs(args, {fifo}), kNoDisplay);
        const std::string got = reader.finish();
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(got == want) << got.size() << " bytes of " << want.size();
        EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    }
}

// A device that refuses the bytes fails the run, whether it is OUTPUT or standard output.
TEST(ExportDestinationFifo, FullDeviceFailsTheRun) {
    const RunResult named =
        runExport(withArgs(kPicture, {"--format", "png", "/dev/full"}), kNoDisplay);
    EXPECT_EQ(named.status, 1);
    EXPECT_NE(named.err.find("cannot write '/dev/full': No space left on device"),
              std::string::npos)
        << named.err;
    std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full",
                                      ORBITREL_EXPORT_BINARY};
    const RunResult piped =
        run(withArgs(withArgs(shell, kPicture), {"--format", "png", "-"}), kNoDisplay);
    EXPECT_EQ(piped.status, 1);
    EXPECT_NE(piped.err.find("cannot write standard output: No space left on device"),
              std::string::npos)
        << piped.err;
}

// With a standard stream closed, no file the run opens takes its place: the picture is whole
// and the messages go nowhere.
TEST(ExportDestinationStreams, ClosedStreamsLeaveTheFileWhole) {
    for (const char* closing : {"2>&-", "<&- >&- 2>&-"}) {
        for (const char* extension : {"png", "gif"}) {
            SCOPED_TRACE(std::string(closing) + " " + extension);
            const std::vector<std::string> args =
                std::string(extension) == "gif" ? withArgs(kPicture, {"--count", "3"}) : kPicture;
            const std::string want = reference(args, extension);
            ScratchDir dir;
            const std::string output = dir.path(std::string("out.") + extension);
            std::vector<std::string> shell = {"/bin/sh", "-c",
                                              std::string("exec \"$0\" \"$@\" ") + closing,
                                              ORBITREL_EXPORT_BINARY};
            shell = withArgs(withArgs(shell, args), {output});
            const RunResult r = run(shell, kNoDisplay);
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.err.empty()) << r.err;
            EXPECT_TRUE(readFile(output) == want);
        }
    }
}

// Standard output that is closed or full fails as a write there fails: status 1 and one
// line, for --help, --version and OUTPUT -, which writes nothing anywhere.
TEST(ExportDestinationStreams, ClosedOrFullStandardOutputFails) {
    const struct {
        const char* redirect;
        const char* cause;
    } outputs[] = {{">&-", "Bad file descriptor"}, {">/dev/full", "No space left on device"}};
    const std::vector<std::vector<std::string>> commands = {
        {"--help"}, {"--version"}, withArgs(kPicture, {"--format", "png", "-"})};
    for (const auto& o : outputs)
        for (const std::vector<std::string>& args : commands) {
            SCOPED_TRACE(std::string(o.redirect) + " " + args.front());
            ScratchDir tmp;
            std::vector<std::string> shell = {"/bin/sh", "-c",
                                              std::string("exec \"$0\" \"$@\" ") + o.redirect,
                                              ORBITREL_EXPORT_BINARY};
            const RunResult r = run(withArgs(shell, args), {"TMPDIR=" + tmp.path("")});
            EXPECT_EQ(r.status, 1) << r.err;
            std::string lines = r.err;
            const size_t seed = lines.find("orbitrel-export: seed ");
            if (seed != std::string::npos) lines.erase(seed, lines.find('\n', seed) + 1 - seed);
            EXPECT_EQ(lines, "orbitrel-export: cannot write standard output: " +
                                 std::string(o.cause) + "\n");
            EXPECT_TRUE(tmp.files().empty()) << tmp.files().front();
        }
}

// /dev/stdout, /dev/fd/N and /proc/self/fd/N naming a pipe or a socket of the tool's are
// written into as cp writes into them: their links name no file ("pipe:[N]").
TEST(ExportDestinationStreams, DescriptorNamesIntoPipesAndSockets) {
    const std::string want = reference(kPicture, "png");
    for (const bool socket : {false, true})
        for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
            SCOPED_TRACE(prefix + (socket ? " socket" : " pipe"));
            int ends[2];
            ASSERT_EQ(socket ? socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends)
                             : pipe2(ends, O_CLOEXEC),
                      0);
            const int theirs = ends[1];
            ASSERT_EQ(fcntl(theirs, F_SETFD, 0), 0);  // the tool's, across its exec
            ChildProcess tool(withArgs(withArgs({ORBITREL_EXPORT_BINARY}, kPicture),
                                       {"--format", "png", prefix + std::to_string(theirs)}),
                              kNoDisplay, true, theirs);
            close(theirs);
            std::string got;
            char buffer[65536];
            ssize_t n;
            while ((n = read(ends[0], buffer, sizeof buffer)) > 0) got.append(buffer, size_t(n));
            close(ends[0]);
            EXPECT_EQ(tool.waitExit(60), 0);
            EXPECT_TRUE(got == want) << got.size() << " bytes";
        }
    // Standard output a pipe, by its own names.
    for (const char* name : {"/dev/stdout", "/proc/self/fd/1"}) {
        SCOPED_TRACE(name);
        std::vector<std::string> shell = {"/bin/sh", "-c", "exec \"$0\" \"$@\" | cat",
                                          ORBITREL_EXPORT_BINARY};
        const RunResult r =
            run(withArgs(withArgs(shell, kPicture), {"--format", "png", name}), kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == want) << r.out.size() << " bytes";
    }
}

// A replaced file keeps its ACL and its other extended attributes, as a file cp writes into
// keeps them: the ACL's own group entry (r--) stays, and the mode's group bits stay the mask's
// (rw-), never the group's widened to them. A single file and a numbered run's.
TEST(ExportDestination, ReplacedFileKeepsItsAclAndAttributes) {
    // user::rw- user:nobody:rw- group::r-- mask::rw- other::r--, as the kernel stores it.
    const auto entry = [](uint16_t tag, uint16_t perm, uint32_t id) {
        std::string e(8, '\0');
        std::memcpy(&e[0], &tag, 2);
        std::memcpy(&e[2], &perm, 2);
        std::memcpy(&e[4], &id, 4);
        return e;
    };
    const uint32_t version = 2, none = uint32_t(-1);
    std::string acl(reinterpret_cast<const char*>(&version), 4);
    acl += entry(0x01, 6, none) + entry(0x02, 6, 65534) + entry(0x04, 4, none) +
           entry(0x10, 6, none) + entry(0x20, 4, none);
    for (const char* name : {"out.png", "f%d.png"}) {
        SCOPED_TRACE(name);
        ScratchDir dir;
        const std::string target = dir.path(std::string(name) == "out.png" ? "out.png" : "f0.png");
        writeFile(target, "old", 0644);
        if (setxattr(target.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
            GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
        ASSERT_EQ(setxattr(target.c_str(), "user.note", "kept", 4, 0), 0) << std::strerror(errno);
        const std::vector<std::string> count = std::string(name) == "out.png"
                                                   ? std::vector<std::string>{}
                                                   : std::vector<std::string>{"--count", "1"};
        const RunResult r =
            runExport(withArgs(withArgs(kPicture, count), {dir.path(name)}), kNoDisplay);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(target).substr(1, 3), "PNG");
        char value[256];
        const ssize_t n = getxattr(target.c_str(), "system.posix_acl_access", value, sizeof value);
        EXPECT_TRUE(n > 0 && std::string(value, size_t(n)) == acl) << n;
        const ssize_t note = getxattr(target.c_str(), "user.note", value, sizeof value);
        EXPECT_EQ(note > 0 ? std::string(value, size_t(note)) : "", "kept");
        EXPECT_EQ(statOf(target).st_mode & 07777, 0664u);
        EXPECT_EQ(dir.files().size(), 1u);
    }
}

/// Runs the tool as the user nobody (the tests run as root), its output captured.
RunResult runExportAsNobody(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     ORBITREL_EXPORT_BINARY};
    return run(withArgs(argv, args), {"DISPLAY=", "HOME=/nonexistent"});
}

// As an unprivileged user, write protection as cp has it: an own read-only file is refused
// before anything is drawn (a single file and a numbered run's), where its folder would let
// it be replaced; a writable file in a folder the user cannot write is written in place,
// cut to the new length, the same file (no one-step replacement is possible there).
TEST(ExportDestination, WriteProtectionAsCpHasItForAUser) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
    const std::string want = reference(kPicture, "png");
    ScratchDir dir;
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    const std::string own = dir.path("own"), theirs = dir.path("theirs");
    ASSERT_EQ(mkdir(own.c_str(), 0755), 0);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    for (const char* name : {"/ro.png", "/ro0.png"}) {
        writeFile(own + name, "old", 0444);
        ASSERT_EQ(chown((own + name).c_str(), 65534, 65534), 0);
    }
    for (const std::string& output : {own + "/ro.png", own + "/ro%d.png"}) {
        SCOPED_TRACE(output);
        const RunResult r = runExportAsNobody(withArgs(kPicture, {output}));
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("Permission denied"), std::string::npos) << r.err;
    }
    EXPECT_EQ(readFile(own + "/ro.png"), "old");
    EXPECT_EQ(readFile(own + "/ro0.png"), "old");

    const std::string inPlace = theirs + "/mine.png";
    writeFile(inPlace, std::string(200000, 'x'), 0644);
    ASSERT_EQ(chown(inPlace.c_str(), 65534, 65534), 0);
    const ino_t inode = statOf(inPlace).st_ino;
    const RunResult r = runExportAsNobody(withArgs(kPicture, {inPlace}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(inPlace) == want);
    EXPECT_EQ(statOf(inPlace).st_ino, inode);
    EXPECT_EQ(statOf(inPlace).st_uid, 65534u);
    for (const std::string& f : {own + "/ro.png", own + "/ro0.png", inPlace}) unlink(f.c_str());
    rmdir(own.c_str());
    rmdir(theirs.c_str());
}

// Where the filesystem makes no unnamed files (O_TMPFILE refused by the preloaded library, as
// vfat refuses it), the file is made under a hidden name beside the output, or in TMPDIR for
// standard output, and nothing of it is left: by a finished run, by one stopped by SIGTERM at
// its rename, or once standard output has its copy.
TEST(ExportDestination, WithoutUnnamedFilesNothingHiddenIsLeft) {
    const std::string want = reference(kPicture, "png");
    ScratchDir dir, tmp;
    const std::string output = dir.path("out.png");
    writeFile(output, "old", 0640);
    RunResult r = runExport(withArgs(kPicture, {output}), faults(false, {}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(readFile(output) == want);
    EXPECT_EQ(statOf(output).st_mode & 07777, 0640u);
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.png"});

    writeFile(output, "old", 0640);
    r = runExport(withArgs(kPicture, {output}),
                  faults(false, {"ORBITREL_KILL_AFTER=0", "ORBITREL_KILL_SIGNAL=15"}));
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(readFile(output), "old");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.png"});

    r = runExport(withArgs(kPicture, {"--format", "png", "-"}),
                  faults(false, {"TMPDIR=" + tmp.path("")}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(r.out == want);
    EXPECT_TRUE(tmp.files().empty()) << tmp.files().front();
}

// With unnamed files, the name given to the finished one: SIGTERM at the rename after it
// leaves nothing, and a linkat that fails otherwise than on a name in use fails the run at
// once with its own cause (it was tried 100 times, and reported as every hidden name taken).
TEST(ExportDestination, NamingTheUnnamedFileFailsAsItFails) {
    ScratchDir dir;
    const std::string output = dir.path("out.png");
    writeFile(output, "old", 0640);
    RunResult r = runExport(withArgs(kPicture, {output}),
                            faults(true, {"ORBITREL_KILL_AFTER=0", "ORBITREL_KILL_SIGNAL=15"}));
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_EQ(readFile(output), "old");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.png"});

    r = runExport(withArgs(kPicture, {output}), faults(true, {"ORBITREL_FAIL_LINKAT=1"}));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("cannot name the file: Input/output error"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(output), "old");
    EXPECT_EQ(dir.files(), std::vector<std::string>{"out.png"});
}

// The set-user-ID, set-group-ID and sticky bits of a replaced file stay with its owner (root
// here), for a single file and a numbered run's; where the owner cannot be kept (nobody
// replacing root's file), the set-ID bits go, as the kernel clears them when another user
// writes the file, and the other bits stay.
TEST(ExportDestination, SetIdBitsStayWithTheOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    ScratchDir dir;
    for (const mode_t mode : {mode_t(07755), mode_t(06750), mode_t(01644)}) {
        SCOPED_TRACE(mode);
        writeFile(dir.path("one.png"), "old", mode);
        writeFile(dir.path("n0.png"), "old", mode);
        ASSERT_EQ(runExport(withArgs(kPicture, {dir.path("one.png")})).status, 0);
        ASSERT_EQ(runExport(withArgs(kPicture, {"--count", "1", dir.path("n%d.png")})).status, 0);
        EXPECT_EQ(statOf(dir.path("one.png")).st_mode & 07777, mode);
        EXPECT_EQ(statOf(dir.path("n0.png")).st_mode & 07777, mode);
    }
    ASSERT_EQ(chmod(dir.path("").c_str(), 0755), 0);
    const std::string theirs = dir.path("nobody");
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), 65534, 65534), 0);
    writeFile(theirs + "/root.png", "old", 07777);
    const RunResult r = runExportAsNobody(withArgs(kPicture, {theirs + "/root.png"}));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(statOf(theirs + "/root.png").st_mode & 07777, 01777u);
    EXPECT_EQ(statOf(theirs + "/root.png").st_uid, 65534u);
    unlink((theirs + "/root.png").c_str());
    rmdir(theirs.c_str());
}

// A name that cannot be written fails before anything is drawn, here a movie that would take
// hours to draw: too long a name, a missing folder, a folder; and a name that is one byte
// shorter than the limit works (above).
TEST(ExportDestinationNames, BadNamesFailFirst) {
    ScratchDir dir;
    ASSERT_EQ(mkdir(dir.path("folder.mp4").c_str(), 0755), 0);
    const std::pair<std::string, std::string> cases[] = {
        {dir.path(std::string(252, 'n') + ".mp4"), "File name too long"},
        {dir.path("missing/out.mp4"), "No such file or directory"},
        {dir.path("folder.mp4"), "it is a directory"},
    };
    for (const auto& [output, cause] : cases) {
        SCOPED_TRACE(cause);
        const RunResult r =
            run({ORBITREL_EXPORT_BINARY, "--count", "1000000", output}, kNoDisplay, 60);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write '" + output + "': " + cause), std::string::npos)
            << r.err;
        EXPECT_EQ(dir.files(), std::vector<std::string>{"folder.mp4"});
    }
}

// Standard output made with a missing temporary folder names it and TMPDIR.
TEST(ExportDestinationNames, MissingTemporaryFolderIsNamed) {
    const RunResult r =
        runExport({"--format", "png", "-"}, {"DISPLAY=", "TMPDIR=/nonexistent-folder"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write standard output: cannot make its file in the temporary "
                         "folder '/nonexistent-folder' (TMPDIR): No such file or directory"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(r.out.empty());
}

// A name with a newline in it is shown on one line.
TEST(ExportDestinationNames, ErrorShowsTheNameOnOneLine) {
    ScratchDir dir;
    const std::string output = dir.path("missing\nfolder/out.png");
    const RunResult r = runExport({output}, kNoDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + dir.path("missing\\nfolder/out.png") + "'"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
}

// --- Numbered runs ---------------------------------------------------------------------------

struct OldFile {
    std::string name, text;
    mode_t mode;
};

void makeOldFiles(const ScratchDir& dir, const std::vector<OldFile>& files) {
    for (const OldFile& f : files) writeFile(dir.path(f.name), f.text, f.mode);
}

void expectOldFiles(const ScratchDir& dir, const std::vector<OldFile>& files) {
    for (const OldFile& f : files) {
        EXPECT_EQ(readFile(dir.path(f.name)), f.text) << f.name;
        EXPECT_EQ(statOf(dir.path(f.name)).st_mode & 07777, f.mode) << f.name;
    }
}

const std::vector<OldFile> kOldFrames = {{"f0000.png", "OLD0\n", 0644},
                                         {"f0001.png", "OLD1\n", 0600}};

// A run whose third name is a folder fails before it draws and keeps the older files.
TEST(ExportNumberedDestination, FolderInTheWayFailsFirstAndKeepsTheOldFiles) {
    ScratchDir dir;
    makeOldFiles(dir, kOldFrames);
    ASSERT_EQ(mkdir(dir.path("f0002.png").c_str(), 0755), 0);
    const RunResult r =
        runExport({"--count", "3", "--size", "64x48", dir.path("f%04d.png")}, kNoDisplay);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + dir.path("f0002.png") + "': it is a directory"),
              std::string::npos)
        << r.err;
    expectOldFiles(dir, kOldFrames);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"f0000.png", "f0001.png", "f0002.png"}));
}

// A rename that fails part-way (the third name became a folder while the frames were drawn)
// puts back every file the run had already replaced: the folder is as it was.
TEST(ExportNumberedDestination, FailedRenameRestoresWhatWasThere) {
    ScratchDir dir;
    makeOldFiles(dir, kOldFrames);
    ChildProcess tool(
        {ORBITREL_EXPORT_BINARY, "--count", "3000", "--size", "32x24", dir.path("f%04d.png")},
        kNoDisplay, true);
    auto hiddenHolds = [&](const std::string& file) {
        for (const std::string& name : dir.files()) {
            struct stat s;
            if (name[0] == '.' && stat(dir.path(name + "/" + file).c_str(), &s) == 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 2400 && !hiddenHolds("10") && tool.running(); i++) sleepSeconds(0.05);
    ASSERT_TRUE(hiddenHolds("10")) << "no frames written";
    ASSERT_EQ(mkdir(dir.path("f0002.png").c_str(), 0755), 0);
    writeFile(dir.path("f0002.png/inside"), "x", 0644);
    EXPECT_EQ(tool.waitExit(120), 1);
    expectOldFiles(dir, kOldFrames);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"f0000.png", "f0001.png", "f0002.png"}));
}

// A FIFO among a numbered run's names fails the run before it draws: its files are put in
// place by renames, which would replace the FIFO. Nothing else is made.
TEST(ExportNumberedDestination, FifoAmongTheNamesFailsFirst) {
    ScratchDir dir;
    ASSERT_EQ(mkfifo(dir.path("f0001.png").c_str(), 0644), 0);
    const RunResult r = runExport({"--count", "3", "--size", "8x8", dir.path("f%04d.png")});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("'" + dir.path("f0001.png") + "': not a regular file"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.files(), std::vector<std::string>{"f0001.png"});
    EXPECT_TRUE(S_ISFIFO(statOf(dir.path("f0001.png")).st_mode));
}

// Files a numbered run replaces keep their modes; a link among the names is written through.
TEST(ExportNumberedDestination, ModesKeptLinksFollowed) {
    ScratchDir dir;
    makeOldFiles(dir, kOldFrames);
    writeFile(dir.path("elsewhere.png"), "old", 0640);
    ASSERT_EQ(symlink("elsewhere.png", dir.path("f0002.png").c_str()), 0);
    const RunResult r =
        runExport({"--count", "3", "--size", "64x48", dir.path("f%04d.png")}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(statOf(dir.path("f0001.png")).st_mode & 07777, 0600u);
    EXPECT_EQ(statOf(dir.path("elsewhere.png")).st_mode & 07777, 0640u);
    EXPECT_EQ(linkText(dir.path("f0002.png")), "elsewhere.png");
    const std::string third = readFile(dir.path("elsewhere.png"));
    EXPECT_EQ(third.substr(1, 3), "PNG");
    const RunResult alone =
        runExport({"--frames", "2", "--size", "64x48", dir.path("alone.png")}, kNoDisplay);
    ASSERT_EQ(alone.status, 0);
    EXPECT_TRUE(readFile(dir.path("alone.png")) == third);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"alone.png", "elsewhere.png", "f0000.png",
                                                     "f0001.png", "f0002.png"}));
}

// A rename cannot cross filesystems: a name that links to another one fails before drawing,
// and the older files stay.
TEST(ExportNumberedDestination, LinkToAnotherFilesystemFailsFirst) {
    ScratchDir dir;
    struct stat here, shm;
    if (stat(dir.path("").c_str(), &here) != 0 || stat("/dev/shm", &shm) != 0 ||
        here.st_dev == shm.st_dev)
        GTEST_SKIP() << "no /dev/shm on a filesystem of its own";
    char away[] = "/dev/shm/orbitrel-export-test-XXXXXX";
    const int fd = mkstemp(away);
    ASSERT_GE(fd, 0);
    close(fd);
    makeOldFiles(dir, kOldFrames);
    ASSERT_EQ(symlink(away, dir.path("f0002.png").c_str()), 0);
    const RunResult r =
        runExport({"--count", "3", "--size", "64x48", dir.path("f%04d.png")}, kNoDisplay);
    unlink(away);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write '" + std::string(away) + "': on another filesystem"),
              std::string::npos)
        << r.err;
    expectOldFiles(dir, kOldFrames);
    EXPECT_EQ(dir.files(), (std::vector<std::string>{"f0000.png", "f0001.png", "f0002.png"}));
}

// A run killed by SIGKILL leaves its hidden folder; the next run in that folder removes it,
// but never a folder whose run still lives, nor one holding files the tool does not make.
TEST(ExportNumberedDestination, NextRunRemovesAKilledRunsFolder) {
    ScratchDir dir;
    ChildProcess killed(
        {ORBITREL_EXPORT_BINARY, "--count", "1000000", "--size", "32x24", dir.path("k%d.ppm")},
        kNoDisplay, true);
    auto hidden = [&] {
        for (const std::string& name : dir.files())
            if (name.rfind(".orbitrel-export.", 0) == 0) return name;
        return std::string();
    };
    struct stat s;
    for (int i = 0; i < 2400 && (hidden().empty() || stat(dir.path(hidden() + "/20").c_str(), &s));
         i++)
        sleepSeconds(0.05);
    const std::string stale = hidden();
    ASSERT_FALSE(stale.empty());
    kill(killed.pid(), SIGKILL);
    killed.waitExit(30);

    // One of someone else's, of the same form; one holding a kept file with no journal (an
    // earlier version's run), which says nothing of where it belongs; and the folder of a live
    // run.
    const std::string foreign = ".orbitrel-export.abcdef";
    ASSERT_EQ(mkdir(dir.path(foreign).c_str(), 0755), 0);
    writeFile(dir.path(foreign + "/notes.txt"), "mine", 0644);
    const std::string earlier = ".orbitrel-export.ghijkl";
    ASSERT_EQ(mkdir(dir.path(earlier).c_str(), 0700), 0);
    writeFile(dir.path(earlier + "/k3"), "the only copy", 0644);
    writeFile(dir.path(earlier + "/4"), "new", 0644);
    const timeval old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    ASSERT_EQ(utimes(dir.path(stale).c_str(), old), 0);
    ASSERT_EQ(utimes(dir.path(foreign).c_str(), old), 0);
    ChildProcess live(
        {ORBITREL_EXPORT_BINARY, "--count", "1000000", "--size", "32x24", dir.path("l%d.ppm")},
        kNoDisplay, true);
    std::string liveFolder;
    for (int i = 0; i < 2400 && liveFolder.empty(); i++) {
        for (const std::string& name : dir.files())
            if (name.rfind(".orbitrel-export.", 0) == 0 && name != stale && name != foreign &&
                stat(dir.path(name + "/5").c_str(), &s) == 0)
                liveFolder = name;
        if (liveFolder.empty()) sleepSeconds(0.05);
    }
    ASSERT_FALSE(liveFolder.empty());
    // Stopped, so that it does not touch its folder, which then looks as old as the others.
    ASSERT_EQ(kill(live.pid(), SIGSTOP), 0);
    ASSERT_EQ(utimes(dir.path(liveFolder).c_str(), old), 0);

    const RunResult r =
        runExport({"--count", "2", "--size", "32x24", dir.path("n%d.ppm")}, kNoDisplay);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> files = dir.files();
    EXPECT_EQ(std::count(files.begin(), files.end(), stale), 0) << "the killed run's folder";
    EXPECT_EQ(std::count(files.begin(), files.end(), foreign), 1);
    EXPECT_EQ(readFile(dir.path(earlier + "/k3")), "the only copy");
    for (const char* f : {"/k3", "/4"}) unlink(dir.path(earlier + f).c_str());
    rmdir(dir.path(earlier).c_str());
    EXPECT_EQ(std::count(files.begin(), files.end(), liveFolder), 1);
    kill(live.pid(), SIGCONT);
    live.kill();
}

/// The hidden folders in dir.
std::vector<std::string> hiddenFolders(const ScratchDir& dir) {
    std::vector<std::string> found;
    for (const std::string& name : dir.files())
        if (name.rfind(".orbitrel-export.", 0) == 0) found.push_back(name);
    return found;
}

/// A numbered run over a folder where every other target holds an older file (one of them
/// through a link) and the rest are new names; and what the folder may hold afterwards.
class NumberedOverOldFiles {
  public:
    explicit NumberedOverOldFiles(int count) : count_(count) {
        const RunResult r = runExport(args(fresh_));
        if (r.status != 0) throw std::runtime_error("no reference run: " + r.err);
    }

    std::vector<std::string> args(const ScratchDir& dir) const {
        return {"--count", std::to_string(count_), "--size", "8x8", dir.path("f%02d.png")};
    }
    void setUp(const ScratchDir& dir) const {
        for (int place = 0; place < count_; place += 2)
            writeFile(dir.path(name(place)), "old " + std::to_string(place), 0640);
        writeFile(dir.path("elsewhere"), "old elsewhere", 0600);
        if (symlink("elsewhere", dir.path(name(3)).c_str()) != 0)
            throw std::runtime_error("no link");
    }
    bool allOld(const ScratchDir& dir) const {
        for (int place = 0; place < count_; place++) {
            struct stat s;
            const bool there = stat(endOf(dir, place).c_str(), &s) == 0;
            if (place == 3       ? readFile(endOf(dir, 3)) != "old elsewhere"
                : place % 2 == 0 ? readFile(endOf(dir, place)) != "old " + std::to_string(place)
                                 : there)
                return false;
        }
        return true;
    }
    bool allNew(const ScratchDir& dir) const {
        for (int place = 0; place < count_; place++)
            if (readFile(endOf(dir, place)) != readFile(fresh_.path(name(place)))) return false;
        return (statOf(dir.path(name(0))).st_mode & 07777) == 0640 &&
               (statOf(dir.path("elsewhere")).st_mode & 07777) == 0600;
    }

  private:
    static std::string name(int place) {
        char text[16];
        std::snprintf(text, sizeof text, "f%02d.png", place);
        return text;
    }
    // The file a target's name ends at.
    std::string endOf(const ScratchDir& dir, int place) const {
        return place == 3 ? dir.path("elsewhere") : dir.path(name(place));
    }

    int count_;
    ScratchDir fresh_;
};

void removeHiddenFolders(const ScratchDir& dir) {
    for (const std::string& f : hiddenFolders(dir)) std::system(("rm -rf " + dir.path(f)).c_str());
}

// A numbered run killed at each step of its put-in-place in turn (the journal's rename, each
// kept file's link or rename, each new file's rename, the folder's removal; a preloaded
// library sends SIGKILL): the next run in the folder, a single picture, first brings every
// target back to all old or all new, and leaves no hidden folder. With hard links, and
// without them, where each kept file is moved instead.
TEST(ExportNumberedKilled, EveryStepOfThePutInPlaceIsRepairedByTheNextRun) {
    constexpr int kCount = 24;
    const NumberedOverOldFiles run(kCount);
    for (const bool links : {true, false}) {
        int old = 0, repaired = 0;
        for (long steps = 0;; steps++) {
            SCOPED_TRACE(std::string(links ? "links" : "no links") + ", killed after " +
                         std::to_string(steps) + " steps");
            ASSERT_LT(steps, 1000) << "never finished";
            ScratchDir dir;
            run.setUp(dir);
            const RunResult killed = runExport(
                run.args(dir), faults(links, {"ORBITREL_KILL_AFTER=" + std::to_string(steps)}));
            if (killed.status == 0) {
                EXPECT_TRUE(run.allNew(dir));
                EXPECT_TRUE(hiddenFolders(dir).empty());
                break;
            }
            ASSERT_EQ(killed.status, -1) << killed.err;
            ASSERT_EQ(runExport({"--size", "8x8", dir.path("next.png")}).status, 0);
            EXPECT_EQ(hiddenFolders(dir), std::vector<std::string>{});
            const bool wasOld = run.allOld(dir);
            EXPECT_TRUE(wasOld || run.allNew(dir));
            (wasOld ? old : repaired)++;
            removeHiddenFolders(dir);
        }
        // Put back before the run was done, finished after.
        EXPECT_GT(old, kCount);
        EXPECT_GE(repaired, 1);
    }
}

// A step of the put-in-place that fails (EIO from the preloaded library), with hard links
// and without: the run fails with one line and every target keeps its older file, or, past
// the last rename, it succeeds with all new ones. Where every later step fails too, the
// rollback's among them, the files it replaced stay in the hidden folder, never lost, and
// the next run puts them back.
TEST(ExportNumberedKilled, FailedStepsLeaveAllOldFiles) {
    const NumberedOverOldFiles run(10);
    for (const bool links : {true, false}) {
        // The steps of a run without faults.
        ScratchDir clean, counted;
        run.setUp(clean);
        ASSERT_EQ(
            runExport(run.args(clean), faults(links, {"ORBITREL_STEPS_FILE=" + counted.path("n")}))
                .status,
            0);
        const long total = std::atol(readFile(counted.path("n")).c_str());
        ASSERT_GT(total, 10);
        for (const int failing : {1, 1000})
            for (long steps = 0; steps < total; steps++) {
                SCOPED_TRACE(std::string(links ? "links" : "no links") + ", " +
                             std::to_string(failing) + " failing after " + std::to_string(steps) +
                             " steps");
                ScratchDir dir;
                run.setUp(dir);
                const RunResult r =
                    runExport(run.args(dir),
                              faults(links, {"ORBITREL_FAIL_AFTER=" + std::to_string(steps),
                                             "ORBITREL_FAIL_COUNT=" + std::to_string(failing)}));
                if (r.status != 0) {
                    EXPECT_EQ(r.status, 1) << r.err;
                    EXPECT_NE(r.err.find("Input/output error"), std::string::npos) << r.err;
                }
                // Whatever the rollback or the folder's removal left, the next run repairs.
                ASSERT_EQ(runExport({"--size", "8x8", dir.path("next.png")}).status, 0);
                EXPECT_TRUE(r.status == 0 ? run.allNew(dir) : run.allOld(dir));
                EXPECT_EQ(hiddenFolders(dir), std::vector<std::string>{});
                removeHiddenFolders(dir);
            }
    }
}

// SIGINT, SIGTERM or SIGHUP while the writer's thread makes a numbered run's files leaves no
// file and no hidden folder: the cleanup waits for a file being made, and no file is begun
// after it starts. Stopped once a thousand files or more are there, so that removing them
// takes a while.
TEST(ExportNumberedKilled, SignalsWhileWritingLeaveNothing) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        for (int round = 0; round < 3; round++) {
            SCOPED_TRACE(std::string(strsignal(signal)) + ", run " + std::to_string(round + 1));
            ScratchDir dir;
            ChildProcess tool(
                {ORBITREL_EXPORT_BINARY, "--count", "20000", "--size", "8x8", dir.path("s%d.png")},
                kNoDisplay, true);
            const auto writing = [&] {
                struct stat s;
                for (const std::string& f : hiddenFolders(dir))
                    if (stat(dir.path(f + "/" + std::to_string(1000 + round * 500)).c_str(), &s) ==
                        0)
                        return true;
                return false;
            };
            for (int i = 0; i < 2400 && !writing() && tool.running(); i++) sleepSeconds(0.05);
            ASSERT_TRUE(writing());
            kill(tool.pid(), signal);
            EXPECT_EQ(tool.waitExit(60), 128 + signal);
            EXPECT_EQ(dir.files(), std::vector<std::string>{});
            for (const std::string& f : hiddenFolders(dir))
                std::system(("rm -rf " + dir.path(f)).c_str());
        }
}

}  // namespace
