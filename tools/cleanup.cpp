// SPDX-License-Identifier: MIT
#include "cleanup.h"

#include "hidden_name.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Plain arrays and lock-free atomics: the signal handler may only read what needs no
// allocation.
char temporaryPath[4096];
volatile sig_atomic_t haveTemporary = 0;
char folderPath[4096];
volatile sig_atomic_t haveFolder = 0;
std::atomic<long> folderFiles{0};
// The writer's thread creates the folder's files while the handler may run on another one:
// once closing is set no file is begun, and the handler waits for the one being made.
std::atomic<int> creating{0};
std::atomic<bool> closing{false};
std::atomic<bool> holding{false};
volatile sig_atomic_t heldSignal = 0;
thread_local sigset_t beforeFile;
constexpr int kMaxChildren = 4;
volatile pid_t children[kMaxChildren];
static_assert(std::atomic<long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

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
    for (long n = folderFiles.load() - 1; n >= 0; n--) {
        runFileName(n, false, path + end);
        unlink(path);
    }
    rmdir(folderPath);
}

void cleanAll() {
    closing = true;
    while (creating.load() > 0) {
        timespec t = {0, 1000000};
        nanosleep(&t, nullptr);
    }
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
    if (holding) {
        heldSignal = signal;
        return;
    }
    cleanAll();
    _exit(128 + signal);
}

}  // namespace

sigset_t fatalSignals() {
    sigset_t fatal;
    sigemptyset(&fatal);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&fatal, s);
    return fatal;
}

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
    // Raised after the copy, because cleanAll reads the path as soon as it sees the flag.
    haveTemporary = 1;
}

void releaseTemporary() {
    haveTemporary = 0;
}

void registerTemporaryFolder(const std::string& path) {
    std::strncpy(folderPath, path.c_str(), sizeof folderPath - 1);
    // The count restarts with each folder; setTemporaryFolderFiles raises it as files come to
    // exist.
    folderFiles = 0;
    haveFolder = 1;
}

bool beginFolderFile(long place) {
    const sigset_t fatal = fatalSignals();
    pthread_sigmask(SIG_BLOCK, &fatal, &beforeFile);
    creating++;
    if (closing) {
        creating--;
        pthread_sigmask(SIG_SETMASK, &beforeFile, nullptr);
        return false;
    }
    for (long files = folderFiles.load(); files < place + 1;)
        if (folderFiles.compare_exchange_weak(files, place + 1)) break;
    return true;
}

void endFolderFile() {
    creating--;
    pthread_sigmask(SIG_SETMASK, &beforeFile, nullptr);
}

void forgetFolderFiles() {
    folderFiles = 0;
}

void holdSignals(bool on) {
    const sigset_t fatal = fatalSignals();
    if (on) {
        pthread_sigmask(SIG_BLOCK, &fatal, nullptr);
        holding = true;
        return;
    }
    holding = false;
    pthread_sigmask(SIG_UNBLOCK, &fatal, nullptr);
    if (heldSignal) raise(heldSignal);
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
