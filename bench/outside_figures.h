#pragma once
#include "bench/bench_run.h"
#include "bench/startup.h"
#include "bench/table.h"
#include "bench/whole_program.h"

#include <QString>

#include <optional>
#include <vector>

namespace kestra::bench {

// What is measured from outside, on an X server of the benchmark's own:
// the program's start-up as a process, and the whole program's cost beside
// the C reference.
struct OutsideFigures {
    std::optional<ProcessStartup> startup;
    QString startupWhy; // why there is no start-up figure
    WholeProgramCost whole;
};

// Runs only processes of its own, so it may run on a thread of its own.
OutsideFigures measureOutside(const Plan& plan);

void addWholeProgramRows(std::vector<Row>& rows, const WholeProgramCost& whole);
// Only the whole program beside the C reference, as its own table.
int runWholeProgramBench(const Plan& plan);

} // namespace kestra::bench
