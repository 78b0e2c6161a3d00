#pragma once
#include "simulator/trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::sim {

// How the drive answered the program's reads in a trace. A read is a
// program byte 0 to 63 that is not a write's value byte; its answer is every
// drive byte from the read up to the program's next byte (or the trace's end).
// The times are from the read to its answer's first byte, over every read
// that got at least one byte. Bytes marked unasked (noise) are none of the
// drive's answers: they are counted apart.
struct AnswerTiming {
    int reads = 0;
    int unanswered = 0;        // no byte at all
    int twoOrMore = 0;         // more than one byte: the program reads -1
    int laterThanWait = 0;     // first byte more than 20 ms after the read
    int timed = 0;             // reads with a first byte, the count behind the times
    int unasked = 0;           // noise bytes anywhere in the trace
    std::int64_t medianUs = 0; // nearest rank
    std::int64_t p99Us = 0;
    std::int64_t maxUs = 0;
};

AnswerTiming answerTiming(const std::vector<TraceEntry>& trace);

// One line for the check's output, e.g. "answers to 120 reads: median
// 11.3 ms, p99 11.9 ms, max 12.4 ms; 0 later than 20 ms; 1 unanswered; 0 of
// two bytes or more", and "; 3 bytes unasked (noise)" when there were any.
std::string answerTimingText(const AnswerTiming& timing);

} // namespace kestra::sim
