#pragma once
#include "bench/stats.h"
#include "simulator/receive_path.h"

#include <string>
#include <vector>

namespace kestra::sim {
class DriveSimulator;
}
namespace kestra::windows {
class PanelWindow;
}

namespace kestra::bench {

// One receive path of the simulator, with or without echoed writes.
struct ReceivePathCase {
    std::string name;
    sim::ReceivePathSetting setting;
    bool echo;
};

// What a read and a write cost on one path, as a ratio to the earliest
// moment their answers were complete: the answer's last byte readable plus
// the quiet guard, or 20 ms after the byte, whichever is later (for a
// write, the sum over its two bytes); and a read of a silent drive, in ms.
struct ReceivePathCost {
    ReceivePathCase path;
    Spread readRatio;
    Spread writeRatio;
    Spread silentReadMs;
    int wrongReadings = 0;  // readings other than the register's value
};

std::vector<ReceivePathCost> measureReceivePaths(windows::PanelWindow& panel, sim::DriveSimulator& simulator,
                                                 const std::vector<ReceivePathCase>& paths, int reads, int writes,
                                                 int silentReads);

} // namespace kestra::bench
