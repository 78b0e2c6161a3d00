#include "drive/register_map.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kestra {

namespace {

struct StatusBit {
    int mask;
    std::string_view message;
};

// Test order of the status bits: each set bit replaces the message so far.
constexpr std::array<StatusBit, 6> StatusBits{{
    {8, "Drive OK & ON"},
    {4, "HEATSINK OVERTEMP"},
    {16, "Udc Undervoltage"},
    {32, "Udc Overvoltage"},
    {64, "I2T Fault"},
    {128, "SHORT CIRCUIT FAULT"},
}};

// Nearest Integer with ties to even, held inside the Integer range.
Integer roundToInteger(double x)
{
    if (x >= IntegerMax)
        return static_cast<Integer>(IntegerMax);
    if (x <= IntegerMin)
        return static_cast<Integer>(IntegerMin);
    return *toInteger(x);
}

Integer truncateToInteger(double x)
{
    if (x >= IntegerMax)
        return static_cast<Integer>(IntegerMax);
    if (x <= IntegerMin)
        return static_cast<Integer>(IntegerMin);
    return static_cast<Integer>(static_cast<int>(x)); // toward zero
}

} // namespace

std::string_view StatusText(Integer reading)
{
    const int low = reading & 0xFF;
    std::string_view message = "Drive OK & OFF";
    for (const auto& bit : StatusBits)
        if (low & bit.mask)
            message = bit.message;
    return message;
}

bool DriveIsOn(Integer reading) { return (reading & 0xFF & 8) != 0; }

Integer CurrentFromReading(Integer reading)
{
    const int x = std::min<int>(reading, 212);
    return saturate((212LL - x) * 21);
}

Integer TemperatureFromReading(Integer reading)
{
    const int x = std::max(std::min<int>(reading, 151), 106);
    const int n = x * 100 - 10600;
    return roundToInteger(n / 45.0);
}

Integer TemperatureLimitToRaw(Integer position)
{
    const long long n = saturate(static_cast<long long>(position) * 45);
    double q = static_cast<double>(n) / 100.0;
    q = q + 106.0;
    return roundToInteger(q);
}

Integer TemperatureLimitFromRaw(Integer reading)
{
    const long long n = saturate(static_cast<long long>(reading) * 100 - 10600);
    return roundToInteger(static_cast<double>(n) / 45.0);
}

Integer I2tLevelToRaw(Integer position)
{
    double q = position / 1000.0;
    q = q * 48.5;
    q = q + 44.0;
    return truncateToInteger(q);
}

Integer I2tLevelFromRaw(Integer reading)
{
    const Integer k = saturate(static_cast<long long>(reading) - 44);
    const double c = 1000.0 / 48.5;
    return truncateToInteger(c * k);
}

Integer PwmSelectFromSlider(double position) { return position > 7500 ? 0 : 1; }

// 5000 x reading overflows 16 bits from a reading of 7 up; the result is
// computed wide and held at the Integer range, which every slider clamps from.
Integer PwmSliderFromSelect(Integer reading) { return saturate(10000LL - 5000LL * reading); }

Integer LockoutSelectFromSlider(double position) { return position > 7500 ? 1 : 0; }

Integer LockoutSliderFromSelect(Integer reading) { return reading > 0 ? 10000 : 5000; }

Integer SnapOutputFrequency(Integer position)
{
    Integer v = position;
    if (v < 5)
        v = 0;
    if (v > 4 && v < 10)
        v = 10;
    return v;
}

Integer FrequencyReadingTarget(double hertz)
{
    double t = hertz * 16.0;
    t = t / 100.0;
    return roundToInteger(t);
}

Integer DirectionCode(std::string_view text)
{
    // Operators type "cw" or leave a blank as often as "CW"; blanks and tabs
    // around the word and its case do not change the direction it names.
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return 1;
    const auto word = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    return word.size() == 2 && upper(word[0]) == 'C' && upper(word[1]) == 'W' ? 0 : 1;
}

} // namespace kestra
