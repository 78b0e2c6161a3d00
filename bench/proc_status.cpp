#include "bench/proc_status.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace kestra::bench {

namespace {

// The sum of the numbers after each of `keys` in a status file.
long sumOfFields(const std::filesystem::path& status, const char* const (&keys)[2])
{
    std::ifstream in(status);
    long sum = 0;
    for (std::string line; std::getline(in, line);)
        for (const char* key : keys)
            if (line.rfind(key, 0) == 0)
                sum += std::stol(line.substr(std::strlen(key)));
    return sum;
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
    constexpr const char* Switches[2] = {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"};
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(dir / "task", error))
        cost.wakeUps += sumOfFields(task.path() / "status", Switches);
    cost.read = !error;
    return cost;
}

} // namespace kestra::bench
