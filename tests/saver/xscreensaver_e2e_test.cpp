// SPDX-License-Identifier: MIT
// orbitrel-saver run by Debian's own XScreenSaver 6 on the test's Xvfb, with a configuration
// that lists only this module, by the line docs/screensaver.md gives: activated, the figure
// covers the screen; deactivated, the module ends. XScreenSaver runs no module for root, so as
// root the test runs it as nobody.
#include "saver_support.h"

#include "export/export_support.h"

#include <X11/Xlib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>

namespace {

/// The processes running this program on this display (DISPLAY=:N, or :N.0 as XScreenSaver
/// names a screen), from their environment: other tests
/// run it at the same time on servers of their own. Zombies count as ended.
std::vector<pid_t> processesOf(const std::string& program, const std::string& envDisplay) {
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        char target[PATH_MAX];
        const ssize_t n = readlink((entry.path() / "exe").c_str(), target, sizeof target - 1);
        if (n <= 0 || std::string(target, size_t(n)) != program) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z')
            continue;
        std::ifstream environ(entry.path() / "environ");
        std::string variable;
        bool ours = false;
        while (!ours && std::getline(environ, variable, '\0'))
            ours = variable == envDisplay || variable.rfind(envDisplay + ".", 0) == 0;
        if (!ours) continue;
        found.push_back(pid_t(std::stol(name)));
    }
    return found;
}

bool waitUntil(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        sleepSeconds(0.02);
    }
    return true;
}

}  // namespace

TEST(SaverUnderXScreenSaver, ActivateShowsTheFigureAndDeactivateEndsIt) {
    const bool root = getuid() == 0;
    std::vector<std::string> asUser;
    ScratchDir home;
    // A copy in the user's home, since the build tree may be closed to others.
    const std::string program = home.path("orbitrel-saver");
    std::filesystem::copy_file(ORBITREL_SAVER_BINARY, program);
    if (root) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) GTEST_SKIP() << "running as root, and there is no user nobody to run as";
        asUser = {"runuser", "-u", "nobody", "--"};
        ASSERT_EQ(chown(home.path("").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        ASSERT_EQ(chmod(program.c_str(), 0755), 0);
        if (runCommand({"runuser", "-u", "nobody", "--", program, "-version"}) != 0)
            GTEST_SKIP() << "nobody cannot run " << program << " (its libraries closed to others?)";
    }
    {
        std::ofstream config(home.path(".xscreensaver"));
        config << "mode:\t\tone\n"
                  "selected:\t0\n"
                  "timeout:\t0:30:00\n"
                  "lock:\t\tFalse\n"
                  "splash:\t\tFalse\n"
                  "fade:\t\tFalse\n"
                  "unfade:\t\tFalse\n"
                  "programs:\tGL: \"Orbitrel\" "
               << program << " -root -freq 5,3,7 -delay 60000000 \\n\n";
    }
    if (root) {
        ASSERT_EQ(chmod(home.path(".xscreensaver").c_str(), 0644), 0);
    }

    XServer server(640, 480);
    std::vector<std::string> daemon = asUser;
    const std::vector<std::string> command = {"env",
                                              "HOME=" + home.path(""),
                                              server.envDisplay(),
                                              "XSCREENSAVER_WINDOW=",
                                              "xscreensaver",
                                              "-no-splash"};
    daemon.insert(daemon.end(), command.begin(), command.end());
    ChildProcess xscreensaver(daemon, {}, true);

    // The daemon takes commands once it has set up its window: until then the command fails.
    ASSERT_TRUE(waitUntil(
        [&] {
            return runCommand({"xscreensaver-command", "-activate"}, {server.envDisplay()}) == 0;
        },
        30))
        << "xscreensaver-command -activate never succeeded";
    const Image shot = expectWindowShows(server.display(), DefaultRootWindow(server.display()),
                                         darkFrame(640, 480, 0), "activated", 30);
    if (const char* keep = std::getenv("ORBITREL_SAVER_PICTURE")) shot.writePpm(keep);
    const std::vector<pid_t> modules = processesOf(program, server.envDisplay());
    ASSERT_EQ(modules.size(), 1u) << "not one orbitrel-saver running";

    ASSERT_EQ(runCommand({"xscreensaver-command", "-deactivate"}, {server.envDisplay()}), 0);
    EXPECT_TRUE(waitUntil([&] { return processesOf(program, server.envDisplay()).empty(); }, 10))
        << "orbitrel-saver " << modules[0] << " still runs 10 s after -deactivate";
    EXPECT_TRUE(xscreensaver.running()) << "the daemon itself ended";
}
