#pragma once
#include <chrono>

namespace kestra::bench {

// How much of everything one run measures.
struct Plan {
    int shortWaits; // 20 ms waits, per way of waiting
    int longWaits;  // 100 ms waits, per way of waiting
    int busyWaits;  // 20 ms waits with events arriving, per way of waiting
    int reads;
    int writes;
    std::chrono::milliseconds cycleRun;
    int clicks;                         // posted during the cycle run
    int startupRuns;                    // the program started as a process
    int pathReads;                      // reads per receive path
    int pathWrites;                     // writes per receive path
    int silentReads;                    // reads of a silent drive per receive path
    std::chrono::milliseconds trendRun; // each of the three runs that price the TREND window
};

inline constexpr Plan FullPlan{500, 500, 500, 500, 250, std::chrono::seconds(60),
                               200, 10,  200, 100, 40,  std::chrono::seconds(30)};
inline constexpr Plan QuickPlan{40, 15, 40, 20, 10, std::chrono::seconds(5), 20, 1, 10, 5, 3, std::chrono::seconds(3)};

// Runs every measurement and prints the table; the exit status: 0 when it
// could measure, whatever the figures (speed is reported, not asserted).
int runBench(const Plan& plan, std::chrono::steady_clock::time_point processStart);
// Only what the TREND window costs during a cycle run, as its own table.
int runTrendBench(const Plan& plan);

} // namespace kestra::bench
