#pragma once
#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace kestra::bench {

// Starts a command with its output thrown away. extraEnv entries replace
// this process's settings of the same name. keepFd, when not -1, is handed
// to the command as its descriptor 3 (as Xvfb's -displayfd takes it).
pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int keepFd = -1);

// Runs a command to its end; its exit status, or -1.
int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv);

// SIGTERM, and SIGKILL when it is still there after a second.
void endProcess(pid_t pid);

// SIGKILL: the process ends where it stands, as if its power were cut.
void killProcess(pid_t pid);

// Whether a started process has not ended yet.
bool processRunning(pid_t pid);

} // namespace kestra::bench
