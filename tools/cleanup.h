// What a run leaves behind when it stops early: the partly written output and the processes it
// started. Everything registered here is removed or stopped at exit and on a fatal signal.
#ifndef ORBITREL_EXPORT_CLEANUP_H
#define ORBITREL_EXPORT_CLEANUP_H

#include <sys/types.h>

#include <string>

/// Installs the exit and signal handlers; call once, before anything is registered.
void installCleanup();

/// The file being written; removed unless releaseTemporary() is called first.
void registerTemporary(const std::string& path);
void releaseTemporary();

/// A child that must not outlive the run: sent SIGTERM, then SIGKILL, and reaped.
void registerChild(pid_t pid);
/// Stops a registered child now (as at exit) and forgets it.
void stopChild(pid_t pid);
/// Forgets a child that has already been reaped.
void forgetChild(pid_t pid);

#endif
