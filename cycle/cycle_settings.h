#pragma once
#include "drive/integer.h"

#include <string_view>

// What the cycle window's setting texts mean to the sequencer.
namespace kestra::cycle {

inline constexpr Integer ShortestPhaseMs = 100;
// The phase timer's interval is an Integer: a longer phase runs for 32767 ms.
inline constexpr Integer LongestPhaseMs = 32767;
inline constexpr Integer HighestSpeedHz = 100;

// Seconds text to the phase's milliseconds, rounded halves to even, at
// least 100 ms and at most 32767 ms.
Integer PhaseTimeMs(std::string_view text);

// Whether the phase timer can time the text's phase: a time whose rounded
// milliseconds are above 32767 cannot be, and is refused rather than cut.
bool PhaseTimeTimed(std::string_view text);

// Hz text to the speed byte for register 11: rounded, at most 100 Hz. A
// negative speed has no value byte; it is sent as 0, the nearest one the
// drive can take.
Integer SpeedCommand(std::string_view text);

// The frequency reading a speed-up waits for: that of the speed commanded
// (SpeedCommand), so a text above 100 Hz waits for 100 Hz, which the drive
// reaches, and not for a speed it was never told.
Integer RampTarget(Integer commandedHz);

} // namespace kestra::cycle
