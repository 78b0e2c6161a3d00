#pragma once
#include "simulator/trace.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra::sim {

// A reading the program showed that is not what the drive sent for that read.
struct WrongReading {
    std::int64_t us; // the reading's time in the program's record
    int address;
    int reading;
    int driveValue;       // -1: the drive sent nothing for that read
    bool unasked = false; // a byte of this value came unasked (noise) after the read, before the program's next byte
};

struct ReadingCheck {
    int taken = 0;  // readings paired with what the drive did
    int missed = 0; // -1 though the drive sent a value
    std::vector<WrongReading> wrong;
    std::string mismatch; // why the two could not be paired; empty when they could
};

// Pairs the program's readings with what the drive did for each read. The
// program's reads are its bytes 0 to 63 that are not a write's value byte;
// both the program's record and the simulator's trace hold the program's
// bytes in order, so the kth read of one is the kth read of the other, and
// the drive's answer line for it is the one naming that byte's index.
// What the drive sent for each of the program's reads in a trace, in the
// order the reads were made: the value, or -1 when it sent nothing.
std::vector<int> driveAnswersToReads(const std::vector<TraceEntry>& traceBytes,
                                     const std::vector<AnswerEntry>& answers);

ReadingCheck checkReadings(const std::vector<TraceEntry>& recordBytes, const std::vector<ReadingEntry>& readings,
                           const std::vector<TraceEntry>& traceBytes, const std::vector<AnswerEntry>& answers);

// "readings: 103 taken, 0 another exchange's byte, 4 answers missed", then a
// line per wrong reading, which says so when noise could have been the byte taken.
std::string readingCheckText(const ReadingCheck& check);

} // namespace kestra::sim
