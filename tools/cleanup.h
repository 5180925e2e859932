// SPDX-License-Identifier: MIT
// What a run leaves behind when it stops early: the partly written output and the processes it
// started. Everything registered here is removed or stopped at exit and on a fatal signal.
#ifndef ORBITREL_EXPORT_CLEANUP_H
#define ORBITREL_EXPORT_CLEANUP_H

#include <sys/types.h>

#include <string>
#include <vector>

/// Installs the exit and signal handlers; call once, before anything is registered.
void installCleanup();

/// The file being written; removed unless releaseTemporary() is called first.
void registerTemporary(const std::string& path);
void releaseTemporary();

/// Starts the program argv[0], looked up in PATH, as a registered child that also dies when
/// this process dies: its standard input from inputFd (/dev/null when -1), its standard output
/// to /dev/null, its standard error too unless keepStderr, and keepFd left open in it. The
/// arguments go straight to exec, never through a shell. Returns -1 when it cannot fork.
pid_t startChild(const std::vector<std::string>& argv, int inputFd, bool keepStderr,
                 int keepFd = -1);

/// A child that must not outlive the run: sent SIGTERM, then SIGKILL, and reaped.
void registerChild(pid_t pid);
/// Stops a registered child now (as at exit) and forgets it.
void stopChild(pid_t pid);
/// Forgets a child that has already been reaped.
void forgetChild(pid_t pid);

#endif
