#pragma once
#include <chrono>

namespace kestra::bench {

// CPU time of the calling thread over wall time, in % of one core. Only the
// thread that runs the windows and the link is counted: the drive simulator
// serves the line on a thread of its own and stands for hardware.
class CpuMeter {
public:
    CpuMeter(); // starts measuring
    double percentOfCore() const;
    double wallSeconds() const;

private:
    std::chrono::nanoseconds cpuStart_;
    std::chrono::steady_clock::time_point wallStart_;
};

std::chrono::nanoseconds threadCpuTime();

} // namespace kestra::bench
