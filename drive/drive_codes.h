#pragma once
#include <cstdint>

// The two order bytes the drive's firmware takes in its turn-on and reset
// registers. Defined once here for the whole program; the drive simulator
// keeps the firmware's own, and a test holds the two together.
namespace kestra {

inline constexpr std::uint8_t TurnOnCode = 0x55; // register 14 := TurnOnCode switches the drive on
inline constexpr std::uint8_t ResetCode = 0xAA;  // register 15 := ResetCode restarts the microcontroller

} // namespace kestra
