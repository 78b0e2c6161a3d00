#pragma once
// The program's drive line on a simulated drive in virtual time: the drive's
// clock moves only in the program's waits, so a test can check a window's
// times exactly, on any receive path or fault the simulator has.
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"
#include "link_fixture.h"
#include "virtual_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace kestra::test {

struct VirtualLink {
    explicit VirtualLink(sim::SimulatorOptions options, std::uint32_t seed = 1)
        : virtualLine(quiet(options), seed), line(virtualLine, virtualLine), exchange(line, vars.bind())
    {
        QObject::connect(&line, &DriveLine::byteSent, &line, [this](int, auto at) { sentAt.push_back(at); });
    }
    static sim::SimulatorOptions quiet(sim::SimulatorOptions options)
    {
        options.quiet = true;
        return options;
    }

    sim::SimulatedDrive& drive() { return virtualLine.drive(); }
    LineClock::TimePoint now() const { return virtualLine.now(); }

    void write(int address, int value)
    {
        vars.Ram_Number = static_cast<Integer>(address);
        vars.VVaalluuee = static_cast<Integer>(value);
        ASSERT_EQ(exchange.WriteRegister(), ExchangeOutcome::Done);
    }
    int read(int address)
    {
        EXPECT_EQ(exchange.ReadRegister(address), ExchangeOutcome::Done);
        return vars.NumMyB;
    }
    // The times the drive's own bytes became readable by the program, in order.
    std::vector<LineClock::TimePoint> driveBytesAt()
    {
        std::vector<LineClock::TimePoint> at;
        for (const auto& entry : drive().trace())
            if (!entry.fromProgram)
                at.push_back(LineClock::TimePoint(std::chrono::microseconds(entry.us)));
        return at;
    }
    // Every byte at least 20 ms after the one before it, on the drive's clock.
    void expectPaced() const
    {
        for (std::size_t i = 1; i < sentAt.size(); ++i)
            EXPECT_GE(sentAt[i] - sentAt[i - 1], std::chrono::milliseconds(20)) << "byte " << i;
    }

    VirtualLine virtualLine;
    DriveLine line;
    PanelVariables vars;
    RegisterExchange exchange;
    std::vector<LineClock::TimePoint> sentAt;
};

} // namespace kestra::test
