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

// The trace file holds one line per byte: "<us> <rx|tx> <byte decimal>",
// rx = from the program to the drive. Lines starting with '#' are comments.
std::string formatTraceLine(const TraceEntry& entry);
std::vector<TraceEntry> readTraceFile(const std::string& path);
std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace);
std::int64_t monotonicMicroseconds();

} // namespace kestra::sim
