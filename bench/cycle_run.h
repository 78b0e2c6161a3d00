#pragma once
#include <chrono>

namespace kestra {
class DriveLine;
}

namespace kestra::bench {

// One run of the cycle sequencer on the line, stopped by a STOP AND EXIT
// click after `length`: the speed profile as the operator would set it up.
struct CycleRunResult {
    double cpuPercent = 0; // the windows' thread over the whole run
    double wallSeconds = 0;
    int readouts = 0; // frequency readings shown on the panel
    bool completed = false;
};

CycleRunResult runCycle(DriveLine& line, std::chrono::milliseconds length);

} // namespace kestra::bench
