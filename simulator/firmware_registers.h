#pragma once
#include <cstdint>

// The firmware's registers as the drive defines them: which address holds
// what, the order bytes it acts on and the bits of its status byte. The
// drive's own table, kept apart from the program's register map so that a
// mistake in either shows when the two meet on the line.
namespace kestra::sim::firmware {

// What the firmware measures; writes from the line do not change these.
inline constexpr int MotorSpeed = 0;      // Hz while turning (at least 1), 0 at rest
inline constexpr int MotorSpeedTrail = 1; // as register 0, but reads 0 only a settling time later
inline constexpr int Status = 2;
inline constexpr int OutputFrequencyCount = 12; // counts of 6.25 Hz
inline constexpr int LinkCurrentRaw = 16;       // falling scale, 212 = 0 mA
inline constexpr int HeatsinkRaw = 27;          // 106 to 151 for 0 to 100

// What the line sets.
inline constexpr int FrequencySetpoint = 11;  // Hz, 0 to 100
inline constexpr int SwitchOn = 14;           // TurnOnOrder on, any other value off
inline constexpr int Restart = 15;            // RestartOrder restarts the controller
inline constexpr int RampStep = 20;           // 2 to 15, in steps of 10 Hz/s
inline constexpr int LockoutSelect = 22;      // 0 = 800 ns, 1 = 1600 ns
inline constexpr int MotorVoltageSelect = 24; // 0 to 3: 110 V, 147 V, 195 V, 220 V
inline constexpr int PwmSelect = 25;          // 1 = 5 kHz, 0 = 10 kHz
inline constexpr int HeatsinkLimitRaw = 29;   // the heatsink's scale; above it the drive trips
inline constexpr int RotationSense = 30;      // 0 clockwise, else the other way
inline constexpr int I2tLevelRaw = 31;        // 44 to 141 for 0 to 2000 mA

inline constexpr int RegisterCount = 64;

// The order bytes the firmware takes in its switch-on and restart registers.
inline constexpr std::uint8_t TurnOnOrder = 0x55;
inline constexpr std::uint8_t RestartOrder = 0xAA;

// Bits of the status byte. Bits 0 and 1 carry nothing the firmware sets.
inline constexpr std::uint8_t OnBit = 8;
inline constexpr std::uint8_t OvertempBit = 4;
inline constexpr std::uint8_t UndervoltageBit = 16;
inline constexpr std::uint8_t OvervoltageBit = 32;
inline constexpr std::uint8_t I2tBit = 64;
inline constexpr std::uint8_t ShortCircuitBit = 128;
inline constexpr std::uint8_t FaultBits = OvertempBit | UndervoltageBit | OvervoltageBit | I2tBit | ShortCircuitBit;

} // namespace kestra::sim::firmware
