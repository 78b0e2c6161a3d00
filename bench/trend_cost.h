#pragma once
#include <chrono>

namespace kestra {
class DriveLine;
}

namespace kestra::bench {

// What the TREND window costs the program during a cycle run: the same run
// with nothing kept, with the session's readings kept (as the program always
// keeps them), and with the window open and following, the three in turns
// of a part of the run each, so that they are measured side by side. Each
// run, however short, also starts the drive's cycle and stops it again.
// The session already holds an hour of readings, so the figure is that of a
// long session, not of a fresh one.
struct TrendCost {
    double barePercent = 0; // the windows' thread, % of a core
    double keptPercent = 0;
    double openPercent = 0;
    double runSeconds = 0;     // each run's length, its turns together
    double drawsPerSecond = 0; // while open
    bool completed = false;    // every run
};

TrendCost measureTrendCost(DriveLine& line, std::chrono::milliseconds length, int turns);

} // namespace kestra::bench
