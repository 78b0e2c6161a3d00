#pragma once
#include "plot/phases.h"
#include "plot/run_record.h"

#include <ostream>
#include <vector>

namespace kestra::plot {

inline constexpr const char* ReadingsCsvHeader = "time [s],register,raw byte,value,unit,phase";

// The run's readings to open in a spreadsheet: one row per reading, in the
// order they were taken: the time in seconds, the register, the byte the
// drive answered (-1 for none), its value by the register map (empty for no
// answer), the value's unit, and the phase of the run it fell in (empty
// outside a run).
void writeReadingsCsv(const RunRecord& run, const std::vector<PhaseSpan>& phases, std::ostream& out);

} // namespace kestra::plot
