#pragma once
#include <chrono>

namespace kestra::cycle {

// How long the sequencer waits for the drive before it gives up a wait.
//
// A speed-up at the slowest ramp rate takes a few seconds to reach 100 Hz;
// a ramp wait still going after RampWaitLimit waits for a speed the drive
// will never show (a target above 100 Hz, or no answer at all), and the run
// goes on to the phase's timed wait, where a stop request is seen.
inline constexpr std::chrono::milliseconds RampWaitLimit{30000};
// Coming to rest from full speed at the slowest rate, then the drive's own
// settling, fits well inside this; after it the drive is not trusted to be
// at rest and the direction is left alone.
inline constexpr std::chrono::milliseconds StandstillWaitLimit{60000};

struct CycleLimits {
    std::chrono::milliseconds rampWait = RampWaitLimit;         // each ramp-up or ramp-down wait
    std::chrono::milliseconds standstillWait = StandstillWaitLimit; // the whole rest check
};

} // namespace kestra::cycle
