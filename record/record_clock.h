#pragma once
#include <chrono>
#include <cstdint>

// The clock of every record: CLOCK_MONOTONIC in microseconds, which
// std::chrono::steady_clock reads on Linux, so the program's record and the
// simulator's trace, written by two processes, share one time axis.
namespace kestra::record {

inline std::int64_t monotonicMicroseconds(std::chrono::steady_clock::time_point at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

inline std::int64_t monotonicMicroseconds() { return monotonicMicroseconds(std::chrono::steady_clock::now()); }

} // namespace kestra::record
