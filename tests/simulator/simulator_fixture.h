#pragma once
#include "raw_port.h"
#include "simulator/drive_simulator.h"

#include <gtest/gtest.h>
#include <memory>

namespace kestra::sim::test {

// A simulator served in-process and the program's end of its line.
class SimulatorTest : public ::testing::Test {
protected:
    void SetUp() override { startSimulator({}); }

    void startSimulator(SimulatorOptions options)
    {
        port.close();
        options.quiet = true;
        simulator = std::make_unique<DriveSimulator>(options);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;
        ASSERT_TRUE(port.open(simulator->devicePath())) << simulator->devicePath();
    }

    // Entries of one direction, in order.
    std::vector<TraceEntry> entries(bool fromProgram) const
    {
        std::vector<TraceEntry> out;
        for (const auto& e : simulator->trace())
            if (e.fromProgram == fromProgram)
                out.push_back(e);
        return out;
    }

    std::unique_ptr<DriveSimulator> simulator;
    RawPort port;
};

} // namespace kestra::sim::test
