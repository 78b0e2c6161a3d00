#pragma once

#include <optional>

namespace kestra::plot {

// What a reading of a register means, by the program's register map: the
// value and its unit. The frequency reading counts steps of 6.25 Hz; the
// heatsink temperature is a bare 0 to 100 scale; registers without a
// conversion keep their byte.
struct ReadingValue {
    double value;
    const char* unit;
};

// nullopt for a missing reading (-1).
std::optional<ReadingValue> readingValue(int address, int reading);
// The unit a register's readings are given in.
const char* readingUnit(int address);

} // namespace kestra::plot
