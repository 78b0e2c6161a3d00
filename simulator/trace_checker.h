#pragma once
#include "simulator/trace.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::sim {

// The program must pace every byte by at least 20 ms. The simulator sees a
// byte a little after the program wrote it, so gaps may look up to this
// much shorter than the program's wait.
inline constexpr std::int64_t PacingUs = 20000;
inline constexpr std::int64_t PacingToleranceUs = 1000;
// A pseudo-terminal hands each byte over through a kernel worker and the
// simulator's thread stamps it when it wakes; on a busy (virtual) machine
// that stamp can be several milliseconds late (up to 5.3 ms measured with
// every core busy, 4.1 ms with two cores shared by busy loops), so a
// correctly paced gap after it looks short. Tests of whole runs check
// pacing at BusyMachineToleranceUs, --check by default at CheckToleranceUs:
// a missing wait still shows (its gap is a few milliseconds), and so does a
// wait of half its time; the program's own clock is checked exactly by the
// link's tests.
inline constexpr std::int64_t BusyMachineToleranceUs = 10000;
inline constexpr std::int64_t CheckToleranceUs = 8000;

struct TraceViolation {
    std::int64_t us;
    std::string what;
};

// Checks what the program put on the line: a write's value byte follows its
// command byte before anything else, bytes come at least 20 ms apart, and no
// byte goes out inside a read's 20 ms answer window.
std::vector<TraceViolation> checkTrace(const std::vector<TraceEntry>& trace,
                                       std::int64_t toleranceUs = PacingToleranceUs);

} // namespace kestra::sim
