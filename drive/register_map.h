#pragma once
#include "drive/integer.h"

#include <string_view>

// The drive's registers and the conversions between what they hold and what
// the operator sees or sets. All conversions are pure.
namespace kestra {

namespace Register {
inline constexpr Integer RestFirst = 0;
inline constexpr Integer RestSecond = 1;
inline constexpr Integer Status = 2;
inline constexpr Integer FrequencyCommand = 11;
inline constexpr Integer FrequencyReading = 12;
inline constexpr Integer TurnOn = 14;
inline constexpr Integer Reset = 15;
inline constexpr Integer DcLinkCurrent = 16;
inline constexpr Integer RampRate = 20;
inline constexpr Integer LockoutSelect = 22;
inline constexpr Integer MotorVoltageSelect = 24;
inline constexpr Integer PwmSelect = 25;
inline constexpr Integer HeatsinkTemperature = 27;
inline constexpr Integer TemperatureLimit = 29;
inline constexpr Integer Direction = 30;
inline constexpr Integer I2tLevel = 31;
} // namespace Register

// Status byte: the message of the last set bit in the drive's test order.
std::string_view StatusText(Integer reading);
// Bit 3 of the status byte's low eight bits: the drive is on.
bool DriveIsOn(Integer reading);

Integer CurrentFromReading(Integer reading);     // mA
Integer TemperatureFromReading(Integer reading); // 0 to 100
Integer TemperatureLimitToRaw(Integer position); // 106 to 151
Integer TemperatureLimitFromRaw(Integer reading);
Integer I2tLevelToRaw(Integer position); // 44 to 141
Integer I2tLevelFromRaw(Integer reading);
Integer PwmSelectFromSlider(double position); // 1 = 5 kHz, 0 = 10 kHz
Integer PwmSliderFromSelect(Integer reading);
Integer LockoutSelectFromSlider(double position); // 0 = 800 ns, 1 = 1600 ns
Integer LockoutSliderFromSelect(Integer reading);
Integer SnapOutputFrequency(Integer position); // 0 or 10 to 100
Integer FrequencyReadingTarget(double hertz);  // counts of 6.25 Hz
Integer DirectionCode(std::string_view text);  // 0 for "CW" in any case, blanks around it trimmed; else 1

} // namespace kestra
