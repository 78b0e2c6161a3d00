// The cycle window's texts: a time in seconds becomes the phase's
// milliseconds, a speed in Hz the value byte for register 11 and the
// frequency reading the runner waits for, and a direction text the direction
// register's value. Whatever is typed, each is the nearest whole number held
// inside its range (100 to 32767 ms, 0 to 100 Hz, the Integer for the count)
// and the direction is 0 or 1, so every byte the cycle sends stays a byte.
#include "cycle/cycle_settings.h"
#include "drive/integer.h"
#include "drive/register_map.h"
#include "drive/val.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace kestra;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

void checkFrequencyTarget(double hertz)
{
    const Integer count = FrequencyReadingTarget(hertz);
    const double exact = hertz * 16.0 / 100.0;
    if (exact >= IntegerMax + 0.5)
        require(count == IntegerMax);
    else if (exact <= IntegerMin - 0.5)
        require(count == IntegerMin);
    else
        require(std::fabs(count - exact) <= 0.5);
    // A higher speed never waits for a lower reading.
    require(FrequencyReadingTarget(std::nextafter(hertz, 1e300)) >= count);
}

// Nearest whole number to `exact` held inside [lo, hi].
void requireHeldNearest(Integer got, double exact, Integer lo, Integer hi)
{
    require(got >= lo && got <= hi);
    if (exact >= hi + 0.5)
        require(got == hi);
    else if (exact <= lo - 0.5)
        require(got == lo);
    else
        require(std::fabs(got - exact) <= 0.5);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const double hertz = Val(text);
    require(std::isfinite(hertz));
    checkFrequencyTarget(hertz);
    const Integer commanded = cycle::SpeedCommand(text);
    require(cycle::RampTarget(commanded) == FrequencyReadingTarget(commanded));
    require(cycle::RampTarget(commanded) >= 0 && cycle::RampTarget(commanded) <= 16);
    requireHeldNearest(cycle::SpeedCommand(text), hertz, 0, cycle::HighestSpeedHz);
    requireHeldNearest(cycle::PhaseTimeMs(text), hertz * 1000.0, cycle::ShortestPhaseMs, cycle::LongestPhaseMs);

    const Integer direction = DirectionCode(text);
    require(direction == 0 || direction == 1);
    std::string word(text);
    word.erase(0, word.find_first_not_of(" \t"));
    word.erase(word.find_last_not_of(" \t") + 1);
    require((direction == 0) == (word == "CW" || word == "cw" || word == "Cw" || word == "cW"));
    return 0;
}
