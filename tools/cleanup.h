// SPDX-License-Identifier: MIT
// What a run leaves behind when it stops early: the partly written output and the processes it
// started. Everything registered here is removed or stopped at exit and on a fatal signal.
#ifndef ORBITREL_EXPORT_CLEANUP_H
#define ORBITREL_EXPORT_CLEANUP_H

#include <signal.h>
#include <sys/types.h>

#include <string>
#include <vector>

/// Installs the exit and signal handlers; call once, before anything is registered.
void installCleanup();

/// The file being written; removed unless releaseTemporary() is called first.
void registerTemporary(const std::string& path);
void releaseTemporary();

/// The signals whose handler ends the run through the cleanup.
sigset_t fatalSignals();

/// A numbered run's hidden folder, whose files (runFileName, "0" up) are removed with it unless
/// releaseTemporaryFolder() is called first.
void registerTemporaryFolder(const std::string& path);
void releaseTemporaryFolder();
/// To be called, on any thread, before the file at this place is made in the folder: false
/// once the cleanup has begun, and then no file may be made. Until endFolderFile() the fatal
/// signals are blocked on this thread and the cleanup waits, so that no file is left behind.
bool beginFolderFile(long place);
void endFolderFile();
/// The folder's files are no longer the cleanup's to remove (they are being put in place).
void forgetFolderFiles();

/// While on, a fatal signal waits (on this thread it is blocked; on any other it is noted);
/// turned off, a signal that came meanwhile ends the run as it would have.
void holdSignals(bool on);

/// Where a child's standard input, output and error go; -1 is /dev/null.
struct ChildStreams {
    int in = -1, out = -1, err = -1;
};

/// Starts the program argv[0], looked up in PATH, as a registered child that is also killed
/// when this process dies, with these streams. The arguments go straight to exec, never
/// through a shell. Returns -1 when it cannot fork.
pid_t startChild(const std::vector<std::string>& argv, ChildStreams streams);

/// Waits for this child, by its id, and forgets it; its raw status, -1 when it cannot.
int waitChild(pid_t pid);
/// What a child's raw status says went wrong, naming the program, or "" for an exit with 0:
/// "cannot run NAME (is the PACKAGE package installed?)" for 127, "NAME failed (status 3)",
/// "NAME was killed by signal 9 (Killed)".
std::string describeExit(const std::string& name, const std::string& package, int status);

/// A child that must not outlive the run: killed (SIGKILL) and reaped when the run stops.
void registerChild(pid_t pid);
/// Stops a registered child now (as at exit) and forgets it.
void stopChild(pid_t pid);
/// Forgets a child that has already been reaped.
void forgetChild(pid_t pid);

#endif
