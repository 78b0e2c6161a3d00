#pragma once
#include "simulator/trace.h"

#include <vector>

namespace kestra::plot {

// One write the program made, as the drive took it: the register and the
// value byte, at the time of the value byte.
struct Write {
    double seconds;
    int address;
    int value;
};

struct Sample {
    double seconds;
    double value;
};

// What a line record says about a run, on one time axis: seconds from the
// record's first byte. Readings are the drive's single-byte answers, at the
// time the answer came in; reads that got no answer, or more than one byte,
// give no sample.
struct RunRecord {
    std::vector<Write> writes;
    std::vector<Sample> commandedHz;  // each write to the frequency command
    std::vector<Sample> frequencyHz;  // each reading of the output frequency
    std::vector<Sample> currentMa;    // each reading of the DC-link current
    std::vector<Sample> temperature;  // each reading of the heatsink, 0 to 100
    double durationSeconds = 0;
    int bytes = 0;
};

RunRecord decodeRecord(const std::vector<sim::TraceEntry>& trace);

} // namespace kestra::plot
