#pragma once
#include "plot/run_record.h"

#include <vector>

namespace kestra::plot {

// The parts of a cycle run. One to Four are the profile's phases.
enum class Phase { StartUp, One, Two, Three, Four, Stopping };

struct PhaseSpan {
    Phase phase;
    double startSeconds;
    double endSeconds;
};

// The phases of the cycle runs in a record, told from the commanded speeds:
// a run starts by commanding 0 (the start-up) and commands 0 again when
// phase 1 begins; then each change between 0 and a speed starts the next
// phase (2, 3, 4, then 1 again). A run's stop commands 0 and ends with
// direction 0 while no speed is commanded any more; its last command of 0
// starts the stop. Speeds the panel's slider sets (it reads each one back)
// start no phase, inside a run or outside one. A line loss ends the run it
// falls in.
std::vector<PhaseSpan> inferPhases(const RunRecord& run);

// "1", "2", "3", "4", "start-up", "stopping".
const char* phaseName(Phase phase);

} // namespace kestra::plot
