#pragma once
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

// The drive's world is 16-bit signed: every address, value, reading and
// window variable is one of these. Flags use True = -1, False = 0.
namespace kestra {

using Integer = std::int16_t;

inline constexpr Integer True = -1;
inline constexpr Integer False = 0;

inline constexpr int IntegerMin = std::numeric_limits<Integer>::min();
inline constexpr int IntegerMax = std::numeric_limits<Integer>::max();

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4).
// Returns nothing when the result lies outside [lo, hi] or x is not a number.
inline std::optional<long long> roundHalfEven(double x, long long lo, long long hi)
{
    if (std::isnan(x))
        return std::nullopt;
    const double r = std::nearbyint(x); // default rounding mode is to-nearest-even
    if (r < static_cast<double>(lo) || r > static_cast<double>(hi))
        return std::nullopt;
    return static_cast<long long>(r);
}

// Rounded to an Integer, or nothing when no Integer can carry it.
inline std::optional<Integer> toInteger(double x)
{
    const auto r = roundHalfEven(x, IntegerMin, IntegerMax);
    if (!r)
        return std::nullopt;
    return static_cast<Integer>(*r);
}

// A 16-bit result that would overflow is held at the nearest end, so a
// conversion never stops the program.
inline constexpr Integer saturate(long long x)
{
    if (x < IntegerMin)
        return static_cast<Integer>(IntegerMin);
    if (x > IntegerMax)
        return static_cast<Integer>(IntegerMax);
    return static_cast<Integer>(x);
}

} // namespace kestra
