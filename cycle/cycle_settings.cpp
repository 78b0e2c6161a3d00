#include "cycle/cycle_settings.h"

#include "drive/register_map.h"
#include "drive/val.h"

#include <algorithm>
#include <cmath>

namespace kestra::cycle {

namespace {

// Rounded halves to even and held inside [lo, hi]; Val never gives NaN or infinity.
Integer roundedWithin(double x, Integer lo, Integer hi)
{
    const double r = std::nearbyint(x);
    return static_cast<Integer>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
}

} // namespace

Integer PhaseTimeMs(std::string_view text)
{
    return roundedWithin(Val(text) * 1000.0, ShortestPhaseMs, LongestPhaseMs);
}

bool PhaseTimeTimed(std::string_view text) { return std::nearbyint(Val(text) * 1000.0) <= LongestPhaseMs; }

Integer SpeedCommand(std::string_view text) { return roundedWithin(Val(text), 0, HighestSpeedHz); }

Integer RampTarget(Integer commandedHz) { return FrequencyReadingTarget(commandedHz); }

} // namespace kestra::cycle
