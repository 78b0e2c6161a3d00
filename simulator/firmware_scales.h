#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

// How the firmware puts what it measures into its registers and reads its
// levels back out of them: the drive's side of each scale.
namespace kestra::sim::firmware {

inline constexpr double HzPerCount = 6.25;         // output frequency count
inline constexpr int CurrentZeroRaw = 212;         // link current: 212 = 0 mA
inline constexpr double MilliampsPerCount = 21.0;  // each count below 212
inline constexpr double HeatsinkRawZero = 106.0;   // heatsink scale 0
inline constexpr double HeatsinkRawPerUnit = 0.45; // 151 = 100
inline constexpr int I2tRawZero = 44;              // I2T level 0 mA
inline constexpr double I2tRawPerAmp = 48.5;       // 141 = 2000 mA

// A measured value as the byte a register holds: rounded, held at 0 to 255.
inline std::uint8_t registerByte(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::nearbyint(value), 0.0, 255.0));
}

inline std::uint8_t frequencyCount(double hertz) { return registerByte(hertz / HzPerCount); }
inline std::uint8_t linkCurrentRaw(double milliamps)
{
    return registerByte(CurrentZeroRaw - milliamps / MilliampsPerCount);
}
inline std::uint8_t heatsinkRaw(double scale) { return registerByte(HeatsinkRawZero + scale * HeatsinkRawPerUnit); }
inline double heatsinkScale(double raw) { return (raw - HeatsinkRawZero) / HeatsinkRawPerUnit; }
inline double i2tLevelMilliamps(int raw) { return (raw - I2tRawZero) * 1000.0 / I2tRawPerAmp; }

} // namespace kestra::sim::firmware
