/*
 * Builds the one-line heading of a table from the current UTC time, the number of processors this
 * process may use and the CPU model.
 */
#include "bench/machine.h"

#include <ctime>
#include <fstream>
#include <sched.h>

namespace kestra::bench {

namespace {

std::string cpuModel()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    for (std::string line; std::getline(cpuinfo, line);)
        if (line.rfind("model name", 0) == 0) {
            const auto colon = line.find(':');
            // Skips the blanks after the colon, so "model name : X 1" gives "X 1".
            return colon == std::string::npos ? line : line.substr(line.find_first_not_of(' ', colon + 1));
        }
    return "unknown CPU";
}

// What nproc prints: the processors this process may run on.
int cpusAvailable()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Zero stands for an affinity mask that could not be read.
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

} // namespace

std::string machineLine()
{
    const std::time_t now = std::time(nullptr);
    char date[64];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    return std::string(date) + ", nproc " + std::to_string(cpusAvailable()) + ", " + cpuModel();
}

} // namespace kestra::bench
