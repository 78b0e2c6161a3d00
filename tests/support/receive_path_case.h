#pragma once
// One receive path a table of tests runs on: how the drive's bytes reach the
// program, and whether the drive echoes the program's writes.
#include "simulator/simulator_options.h"

#include <ostream>

namespace kestra::test {

struct ReceivePathCase {
    const char* name;
    sim::ReceivePathSetting setting;
    bool echo;

    sim::SimulatorOptions options() const
    {
        sim::SimulatorOptions options;
        options.receivePath = setting;
        options.echoWrites = echo;
        return options;
    }
};

inline void PrintTo(const ReceivePathCase& path, std::ostream* os) { *os << path.name; }

} // namespace kestra::test
