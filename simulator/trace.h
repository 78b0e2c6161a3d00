#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestra::sim {

// One byte on the line. us is CLOCK_MONOTONIC in microseconds, the clock
// std::chrono::steady_clock reads on Linux, so another process can compare.
// fromProgram bytes are stamped when the simulator took them off the line
// (at once, as the program wrote them); drive bytes when they became
// readable on the program's side, i.e. after their line time.
struct TraceEntry {
    std::int64_t us;
    bool fromProgram;
    std::uint8_t byte;
};

// What the firmware did with one read it took: the value it sends, or -1
// when it sends nothing (silent, busy, restarting). rxIndex is the read's
// byte among all bytes the drive received from the program, counted from 0.
struct AnswerEntry {
    std::int64_t us; // when the firmware took the read
    int rxIndex;
    int address;
    int value;
};

// What the program made of one read: its reading, -1 for none.
struct ReadingEntry {
    std::int64_t us;
    int address;
    int reading;
};

// The trace file holds one line per byte: "<us> <rx|tx> <byte decimal>",
// rx = from the program to the drive; the simulator adds one line per read
// the firmware took, "<us> an <n> <register> <value>", and the program's
// record one line per read it made, "<us> rd <register> <reading>". Lines
// starting with '#' are comments. Each reader keeps its own kind of line.
std::string formatTraceLine(const TraceEntry& entry);
std::string formatAnswerLine(const AnswerEntry& entry);
std::vector<TraceEntry> readTraceFile(const std::string& path);
std::vector<AnswerEntry> readAnswers(const std::string& path);
std::vector<ReadingEntry> readReadings(const std::string& path);
std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace);
std::int64_t monotonicMicroseconds();

} // namespace kestra::sim
