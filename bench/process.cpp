/*
 * Starts child processes with posix_spawn and collects them with waitpid. A pid from spawnProcess
 * belongs to the caller until endProcess, killProcess or a processRunning call that finds it ended
 * has reaped it; runQuietly does both halves itself and blocks until the child exits.
 */
#include "bench/process.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kestra::bench {

namespace {

constexpr int HandedFd = 3;

std::vector<std::string> environmentWith(const std::vector<std::string>& extraEnv)
{
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
        const std::string entry(*e);
        // The '=' stays in the name so that only whole names match: an inherited DISP=1 is kept
        // beside an extra DISPLAY=:5.
        const auto name = entry.substr(0, entry.find('=') + 1);
        if (std::none_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; }))
            env.push_back(entry);
    }
    return env;
}

// The pointers borrow from the strings, which must outlive them unchanged; the closing null ends
// the array for posix_spawn.
std::vector<char*> pointersTo(const std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (const auto& s : strings)
        pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

pid_t spawnProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv, int keepFd)
{
    const std::vector<std::string> env = environmentWith(extraEnv);
    std::vector<char*> args = pointersTo(argv), envp = pointersTo(env);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (keepFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, keepFd, HandedFd);
    pid_t pid = 0;
    // posix_spawn does not search PATH, so argv must begin with a path to the executable.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

int runQuietly(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv)
{
    const pid_t pid = spawnProcess(argv, extraEnv);
    if (pid < 0)
        return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Finding the child ended also reaps it, so its pid must not be signalled afterwards.
bool processRunning(pid_t pid)
{
    int status = 0;
    return waitpid(pid, &status, WNOHANG) == 0;
}

void killProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
}

void endProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // If the loop already reaped the child, waitpid gives -1 here, not 0, and no SIGKILL goes to a
    // stale pid.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

} // namespace kestra::bench
