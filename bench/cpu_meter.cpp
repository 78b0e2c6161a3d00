/*
 * Divides the calling thread's CPU time by the elapsed steady-clock time since construction.
 */
#include "bench/cpu_meter.h"

#include <ctime>

namespace kestra::bench {

std::chrono::nanoseconds threadCpuTime()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

CpuMeter::CpuMeter() : cpuStart_(threadCpuTime()), wallStart_(std::chrono::steady_clock::now()) {}

double CpuMeter::wallSeconds() const
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart_).count();
}

double CpuMeter::percentOfCore() const
{
    // Must run on the thread that built the meter, as the CPU clock is per thread. 0.3 s of CPU
    // over 60 s gives 0.5 %.
    const double wall = wallSeconds();
    const double cpu = std::chrono::duration<double>(threadCpuTime() - cpuStart_).count();
    return wall > 0 ? 100.0 * cpu / wall : 0.0;
}

} // namespace kestra::bench
