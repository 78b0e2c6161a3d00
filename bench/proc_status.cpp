#include "bench/proc_status.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <time.h>
#include <unistd.h>

namespace kestra::bench {

namespace {

// Adds a thread's voluntary and involuntary switches from its status file.
void addSwitches(const std::filesystem::path& status, ProcessCost& cost)
{
    constexpr const char* Voluntary = "voluntary_ctxt_switches:";
    constexpr const char* Involuntary = "nonvoluntary_ctxt_switches:";
    std::ifstream in(status);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(Voluntary, 0) == 0)
            cost.wakeUps += std::stol(line.substr(std::strlen(Voluntary)));
        else if (line.rfind(Involuntary, 0) == 0)
            cost.preemptions += std::stol(line.substr(std::strlen(Involuntary)));
    }
}

} // namespace

long procStatusKb(pid_t pid, const char* field)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    const std::string key = std::string(field) + ":";
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

ProcessCost processCost(pid_t pid)
{
    const std::filesystem::path dir = "/proc/" + std::to_string(pid);
    std::ifstream stat(dir / "stat");
    std::string text;
    std::getline(stat, text);
    // The command name in brackets may hold blanks; the fields after it are
    // state (3rd) ... utime (14th) and stime (15th).
    const auto nameEnd = text.rfind(')');
    if (nameEnd == std::string::npos)
        return {};
    std::istringstream fields(text.substr(nameEnd + 1));
    std::string skip;
    for (int field = 3; field < 14; ++field)
        fields >> skip;
    unsigned long long utime = 0, stime = 0;
    if (!(fields >> utime >> stime))
        return {};
    ProcessCost cost;
    cost.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    // The process's CPU clock counts every nanosecond its threads ran; the
    // ticks above are sampled a hundred times a second, too coarse for a
    // process that runs a few milliseconds in each second.
    clockid_t cpuClock{};
    timespec ran{};
    if (clock_getcpuclockid(pid, &cpuClock) == 0 && clock_gettime(cpuClock, &ran) == 0)
        cost.cpuSeconds = static_cast<double>(ran.tv_sec) + static_cast<double>(ran.tv_nsec) / 1e9;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(dir / "task", error))
        addSwitches(task.path() / "status", cost);
    cost.read = !error;
    return cost;
}

} // namespace kestra::bench
