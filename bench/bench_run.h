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
    int receivePaths;                   // how many of the receive paths, in the table's order
    int warmUpReads;                    // per receive path, before its reads are timed
    int pathReads;                      // reads per receive path
    int pathWrites;                     // writes per receive path
    int silentReads;                    // reads of a silent drive per receive path
    std::chrono::milliseconds trendRun; // each of the three runs that price the TREND window, in turns
    int trendTurns;                     // how many turns each run is cut in
    std::chrono::milliseconds wholeRun; // the program as a process and the C reference beside it, measured
    int wholePairs;                     // how many times, the median pair reported
    int recordBlocks;                   // blocks of reads and writes, each without and with a line record
    // What runs as processes of its own (start-up, the whole program and the
    // C reference) runs beside the rest rather than after it: only for a
    // smoke run, as they would load each other's figures.
    bool outsideAlongside;
    bool lineRecordAfter; // the line record's table after the main one
};

inline constexpr Plan FullPlan{.shortWaits = 500,
                               .longWaits = 500,
                               .busyWaits = 500,
                               .reads = 500,
                               .writes = 250,
                               .cycleRun = std::chrono::seconds(60),
                               .clicks = 200,
                               .startupRuns = 10,
                               .receivePaths = 13,
                               .warmUpReads = 20,
                               .pathReads = 200,
                               .pathWrites = 100,
                               .silentReads = 40,
                               .trendRun = std::chrono::seconds(30),
                               .trendTurns = 3,
                               .wholeRun = std::chrono::seconds(40),
                               .wholePairs = 3,
                               .recordBlocks = 50,
                               .outsideAlongside = false,
                               .lineRecordAfter = true};
// A smoke run: every piece with the least that shows it works, in seconds;
// its figures mean nothing. The line record's table has a smoke run of its
// own (--quick --line-record).
inline constexpr Plan QuickPlan{.shortWaits = 2,
                                .longWaits = 1,
                                .busyWaits = 2,
                                .reads = 3,
                                .writes = 2,
                                .cycleRun = std::chrono::milliseconds(300),
                                .clicks = 2,
                                .startupRuns = 1,
                                .receivePaths = 1,
                                .warmUpReads = 2,
                                .pathReads = 2,
                                .pathWrites = 1,
                                .silentReads = 1,
                                .trendRun = std::chrono::milliseconds(100),
                                .trendTurns = 1,
                                .wholeRun = std::chrono::milliseconds(300),
                                .wholePairs = 1,
                                .recordBlocks = 1,
                                .outsideAlongside = true,
                                .lineRecordAfter = false};

// Runs every measurement and prints the table; the exit status: 0 when it
// could measure, whatever the figures (speed is reported, not asserted).
int runBench(const Plan& plan, std::chrono::steady_clock::time_point processStart);
// Only what the TREND window costs during a cycle run, as its own table.
int runTrendBench(const Plan& plan);

} // namespace kestra::bench
