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

// One receive path of the simulator, with or without echoed writes, and
// with or without a drive that answers every nth read late.
struct ReceivePathCase {
    std::string name;
    sim::ReceivePathSetting setting;
    bool echo;
    int echoDelayMs = 0;     // with echo: each echo this long after its byte
    int outlierEveryNth = 0; // 0: every read answered alike
    int outlierMs = 0;       // how much later the outlier's answer comes
    int spreadMinMs = 0;     // with spreadMaxMs: each answer's latency drawn from this span
    int spreadMaxMs = 0;     // 0: the simulator's latency
    int noiseMeanMs = 0;     // bytes nobody asked for, this far apart on average; 0: none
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
    int wrongReadings = 0;  // readings of a value the register did not hold
    int missedReadings = 0; // -1: no reading taken
    // The pace of the measured reads: how many a second, and the share of
    // them that took no reading.
    double readsPerSecond = 0;
    double missedPercent = 0;
};

std::vector<ReceivePathCost> measureReceivePaths(windows::PanelWindow& panel, sim::DriveSimulator& simulator,
                                                 const std::vector<ReceivePathCase>& paths, int warmUpReads, int reads,
                                                 int writes, int silentReads);

} // namespace kestra::bench
