#pragma once
#include "bench/bench_run.h"

namespace kestra::bench {

// Pacing with and without a line record (KESTRA_TRACE), side by side from
// one run: reads and writes on the panel's line against the drive
// simulator, in alternating blocks so that the machine's drift falls on
// both alike. Prints its own table; 0 when it could measure.
int runLineRecordBench(const Plan& plan);

} // namespace kestra::bench
