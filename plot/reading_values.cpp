/*
 * Converts a register's raw reading to a value with a unit through one table of addresses, units
 * and functions. Value and unit are looked up in the same table, so they agree, and a register
 * without a row falls back to its plain byte.
 */
#include "plot/reading_values.h"

#include "drive/register_map.h"

namespace kestra::plot {

namespace {

// Scales by the reading that stands for 100 Hz: at 6.25 Hz a step that is 16, so a reading of 8
// gives 50 Hz.
double hertz(int reading) { return reading * 100.0 / FrequencyReadingTarget(100.0); }
double milliamperes(int reading) { return CurrentFromReading(static_cast<Integer>(reading)); }
double temperature(int reading) { return TemperatureFromReading(static_cast<Integer>(reading)); }

struct Conversion {
    int address;
    const char* unit;
    double (*value)(int reading);
};

const Conversion Conversions[] = {
    {Register::FrequencyReading, "Hz", hertz},
    {Register::DcLinkCurrent, "mA", milliamperes},
    {Register::HeatsinkTemperature, "0-100", temperature},
};

const Conversion* conversionOf(int address)
{
    for (const Conversion& c : Conversions)
        if (c.address == address)
            return &c;
    return nullptr;
}

} // namespace

std::optional<ReadingValue> readingValue(int address, int reading)
{
    // Turned away before the lookup, so no conversion sees a negative number.
    if (reading < 0)
        return std::nullopt;
    const Conversion* c = conversionOf(address);
    if (!c)
        return ReadingValue{static_cast<double>(reading), "byte"};
    return ReadingValue{c->value(reading), c->unit};
}

const char* readingUnit(int address)
{
    const Conversion* c = conversionOf(address);
    return c ? c->unit : "byte";
}

} // namespace kestra::plot
