// SPDX-License-Identifier: MIT
#include "cleanup.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Plain arrays: the signal handler may only read what needs no allocation.
char temporaryPath[4096];
volatile sig_atomic_t haveTemporary = 0;
char folderPath[4096];
volatile sig_atomic_t haveFolder = 0;
volatile long folderFiles = 0;
constexpr int kMaxChildren = 4;
volatile pid_t children[kMaxChildren];

// Async-signal-safe: kill and waitpid only. The children are ffmpeg and ffprobe, whose work is
// thrown away once the run stops early: SIGKILL at once, since ffmpeg waiting on its input
// pipe takes no notice of SIGTERM.
void stop(pid_t pid) {
    kill(pid, SIGKILL);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Async-signal-safe: the file names are formed by hand.
void removeFolder() {
    char path[sizeof folderPath + 24];
    size_t end = 0;
    while (folderPath[end]) path[end] = folderPath[end], end++;
    path[end++] = '/';
    for (long n = folderFiles - 1; n >= 0; n--) {
        char digits[24];
        int k = 0;
        long v = n;
        do digits[k++] = char('0' + v % 10), v /= 10;
        while (v > 0);
        size_t at = end;
        while (k > 0) path[at++] = digits[--k];
        path[at] = 0;
        unlink(path);
    }
    rmdir(folderPath);
}

void cleanAll() {
    for (int i = kMaxChildren - 1; i >= 0; i--) {
        const pid_t pid = children[i];
        children[i] = 0;
        if (pid > 0) stop(pid);
    }
    if (haveTemporary) {
        haveTemporary = 0;
        unlink(temporaryPath);
    }
    if (haveFolder) {
        haveFolder = 0;
        removeFolder();
    }
}

void onSignal(int signal) {
    cleanAll();
    _exit(128 + signal);
}

}  // namespace

void installCleanup() {
    std::atexit(cleanAll);
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(s, &action, nullptr);
    // A writer that dies shows as a failed write and its exit status, not as a signal.
    signal(SIGPIPE, SIG_IGN);
}

void registerTemporary(const std::string& path) {
    std::strncpy(temporaryPath, path.c_str(), sizeof temporaryPath - 1);
    haveTemporary = 1;
}

void releaseTemporary() {
    haveTemporary = 0;
}

void registerTemporaryFolder(const std::string& path) {
    std::strncpy(folderPath, path.c_str(), sizeof folderPath - 1);
    folderFiles = 0;
    haveFolder = 1;
}

void setTemporaryFolderFiles(long count) {
    folderFiles = count;
}

void releaseTemporaryFolder() {
    haveFolder = 0;
}

void registerChild(pid_t pid) {
    for (auto& c : children)
        if (c == 0) {
            c = pid;
            return;
        }
}

void stopChild(pid_t pid) {
    forgetChild(pid);
    stop(pid);
}

void forgetChild(pid_t pid) {
    for (auto& c : children)
        if (c == pid) c = 0;
}

pid_t startChild(const std::vector<std::string>& argv, ChildStreams streams) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) {
        if (pid > 0) registerChild(pid);
        return pid;
    }
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // Close-on-exec, so that the program gets only the three streams.
    const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
    dup2(streams.in >= 0 ? streams.in : devnull, STDIN_FILENO);
    dup2(streams.out >= 0 ? streams.out : devnull, STDOUT_FILENO);
    dup2(streams.err >= 0 ? streams.err : devnull, STDERR_FILENO);
    signal(SIGPIPE, SIG_DFL);
    execvp(args[0], args.data());
    _exit(127);
}

int waitChild(pid_t pid) {
    // Forgotten first: once reaped, its id may belong to another process, which the signal
    // handler must not stop. Should the run end meanwhile, the child gets its death signal.
    forgetChild(pid);
    int status = 0;
    pid_t reaped;
    while ((reaped = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    return reaped == pid ? status : -1;
}

std::string describeExit(const std::string& name, const std::string& package, int status) {
    if (status == -1) return "lost track of " + name;
    if (WIFSIGNALED(status))
        return name + " was killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
               strsignal(WTERMSIG(status)) + ")";
    if (!WIFEXITED(status)) return name + " ended abnormally";
    if (WEXITSTATUS(status) == 127)
        return "cannot run " + name + " (is the " + package + " package installed?)";
    if (WEXITSTATUS(status) != 0)
        return name + " failed (status " + std::to_string(WEXITSTATUS(status)) + ")";
    return "";
}
