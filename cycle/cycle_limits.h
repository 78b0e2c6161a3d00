#pragma once
#include <chrono>

namespace kestra::cycle {

// How long the sequencer waits for the drive before it gives up a wait.
//
// The ramp rate register takes 2 to 15 in steps of 10 Hz/s, so the slowest
// setting brings the drive from 0 to 100 Hz, or from 100 Hz to rest, in 5 s.
inline constexpr std::chrono::milliseconds SlowestFullRamp{5000};
// A ramp wait still going after twice the slowest full ramp waits for a
// reading the drive will not give (it does not answer, or does not turn):
// a ramp-up then goes on to the phase's timed wait, where a stop request is
// seen; a ramp-down ends the run with the direction left alone.
inline constexpr std::chrono::milliseconds RampWaitLimit = 2 * SlowestFullRamp;
// Coming to rest from full speed at the slowest rate, then the drive's own
// settling, fits well inside this; after it the drive is not trusted to be
// at rest and the direction is left alone.
inline constexpr std::chrono::milliseconds StandstillWaitLimit{60000};

// What the run believes of the motor's readings. A noise byte, or another
// exchange's byte, taken for a reading can say anything, and acting on it
// can change direction while the motor turns; so the run acts only on what
// this many readings in a row agree on, each taken by its own exchange.
inline constexpr int AgreeingReadings = 2;
// No drive changes speed faster than its fastest ramp rate, 15 (150 Hz/s):
// 24 counts of 6.25 Hz a second. The run cannot rely on the rate it wrote
// itself: the panel's slider writes the same register during a run.
inline constexpr int FastestRampCountsPerSecond = 24;
// Two readings of one speed may differ by this many counts: each is that
// speed rounded to a count, and may be a count off it either way.
inline constexpr int ReadingRoundingSlack = 2;
// 100 Hz, the highest speed the drive is told, reads 16 counts.
inline constexpr int TopSpeedReading = 16;

// The drive settles this long at rest before the run reads its status.
inline constexpr std::chrono::milliseconds SettleTime{1000};

struct CycleLimits {
    std::chrono::milliseconds rampWait = RampWaitLimit;             // each ramp-up or ramp-down wait
    std::chrono::milliseconds standstillWait = StandstillWaitLimit; // the whole rest check
    std::chrono::milliseconds settle = SettleTime;                  // at rest before the status is read
};

} // namespace kestra::cycle
