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
// A pseudo-terminal hands each byte over through a kernel worker; on a busy
// (virtual) machine that can stamp a byte several milliseconds late, so a
// correctly paced gap after it looks short. Tests on such machines check
// pacing at this tolerance; the program's own clock is checked exactly by
// the link's tests.
inline constexpr std::int64_t BusyMachineToleranceUs = 10000;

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
