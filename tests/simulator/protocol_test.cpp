/*
 * Exercises the simulated drive's byte protocol over its port in real time. A byte below 64 reads
 * that register, one from 192 up starts a write whose value is the next byte, and those between
 * are ignored. The fixture supplies the simulator and an open port; tests talk through the port,
 * then compare the answers with the simulator's trace, where received and sent bytes are told
 * apart. Answer delays are checked as lower bounds, because a busy machine can only make them
 * longer.
 */
#include "simulator_fixture.h"

#include "drive/drive_codes.h"

#include <thread>

namespace kestra::sim::test {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;

// Rounded down from 4166.67, so bounds built from it never ask for more than the true time.
constexpr std::int64_t LineTimeUs = 4166; // 10 bits at 2400 baud

TEST_F(SimulatorTest, WriteThenReadBackGivesTheValue)
{
    port.writeRegister(22, 1);
    port.writeRegister(24, 2);
    EXPECT_EQ(port.readRegister(22), Bytes{1});
    EXPECT_EQ(port.readRegister(24), Bytes{2});
    // Only the program's bytes are listed, so the answers 1 and 2 to the last two reads do not
    // appear.
    EXPECT_EQ(programBytes(simulator->trace()), (Bytes{192 + 22, 1, 192 + 24, 2, 22, 24}));
}

TEST_F(SimulatorTest, WriteIsNotAnswered)
{
    port.send(192 + 25);
    // A normal answer starts about 11.3 ms after the byte is received, so 40 ms of silence is long
    // enough to tell.
    EXPECT_TRUE(port.receiveFor(milliseconds(40)).empty());
    port.send(1);
    EXPECT_TRUE(port.receiveFor(milliseconds(40)).empty());
    EXPECT_EQ(simulator->registerValue(25), 1);
}

TEST_F(SimulatorTest, ValueByteIsTakenWhateverItsRange)
{
    port.writeRegister(40, 5);   // looks like a read
    port.writeRegister(41, 100); // looks ignorable
    // Taken as a command, 250 would start a write to register 58, and the next read's byte would
    // be swallowed as its value.
    port.writeRegister(42, 250); // looks like a command
    EXPECT_EQ(port.reading(40), 5);
    EXPECT_EQ(port.reading(41), 100);
    EXPECT_EQ(port.reading(42), 250);
}

TEST_F(SimulatorTest, BytesFrom64To191AreIgnored)
{
    // Both ends of the ignored range and one value inside it.
    for (int b : {64, 100, 191}) {
        port.send(static_cast<std::uint8_t>(b));
        EXPECT_TRUE(port.receiveFor(milliseconds(40)).empty()) << b;
    }
    // Nor do they disturb the next exchange.
    EXPECT_EQ(port.readRegister(20), Bytes{15});
}

TEST_F(SimulatorTest, AnswerComesAfterTwoLineTimesAndTheLatency)
{
    EXPECT_EQ(port.readRegister(31), Bytes{141});
    const auto rx = entries(true), tx = entries(false);
    ASSERT_EQ(rx.size(), 1u);
    ASSERT_EQ(tx.size(), 1u);
    // At least 11332 us, with the latency of 3 ms.
    EXPECT_GE(tx[0].us - rx[0].us, 2 * LineTimeUs + 3000);
}

TEST_F(SimulatorTest, LatencyOptionDelaysTheAnswer)
{
    // Replaces the fixture's simulator with one of 25 ms latency, which raises the bound to 33332
    // us.
    startSimulator({.linkPath = "", .latencyMs = 25, .tracePath = ""});
    EXPECT_EQ(port.readRegister(20), Bytes{15});
    const auto rx = entries(true), tx = entries(false);
    ASSERT_EQ(tx.size(), 1u);
    EXPECT_GE(tx[0].us - rx[0].us, 2 * LineTimeUs + 25000);
}

TEST_F(SimulatorTest, TraceUsesTheClockOfSteadyClock)
{
    const auto before = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    port.readRegister(2);
    const auto after = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    for (const auto& e : simulator->trace()) {
        EXPECT_GE(e.us, before);
        EXPECT_LE(e.us, after);
    }
}

TEST_F(SimulatorTest, BackToBackBytesAreReceivedOneLineTimeApart)
{
    // Two reads in one write: the second answer cannot start before the
    // second byte has been received, a line time after the first.
    const std::uint8_t two[] = {20, 31};
    ASSERT_EQ(::write(port.fd(), two, 2), 2);
    // The settle time is raised to 60 ms so that the second answer still falls within the same
    // call.
    EXPECT_EQ(port.receiveAnswer(milliseconds(300), milliseconds(60)), (Bytes{15, 141}));
    const auto rx = entries(true), tx = entries(false);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_GE(tx[0].us - rx[0].us, 2 * LineTimeUs + 3000);
    // Measured from the first byte: one line time until the second is received, then the usual two
    // and the latency, 15498 us in all.
    EXPECT_GE(tx[1].us - rx[0].us, 3 * LineTimeUs + 3000);
}

TEST_F(SimulatorTest, TurnOnCodeSwitchesTheDriveOn)
{
    EXPECT_EQ(port.reading(2), 0);
    port.writeRegister(14, TurnOnCode);
    EXPECT_EQ(port.reading(2), 8);
}

TEST_F(SimulatorTest, ResetIsSilentThenComesBackWithDefaults)
{
    port.writeRegister(14, TurnOnCode);
    // Moves register 20 away from its default of 15, so that reading 15 later proves the reset.
    port.writeRegister(20, 4);
    // Taken before the reset is sent, so the measured silence can only come out longer than the
    // real one.
    const auto resetAt = steady_clock::now();
    port.writeRegister(15, ResetCode);
    // The controller restarts for a second: reads and writes go nowhere.
    EXPECT_TRUE(port.readRegister(20).empty());
    // This write must be lost: the last check finds register 24 at 3, not 1.
    port.writeRegister(24, 1);
    // Aims at 600 ms after the reset, well inside the silent second, however long the steps before
    // took. A negative time returns at once.
    std::this_thread::sleep_for(milliseconds(600) - (steady_clock::now() - resetAt));
    EXPECT_TRUE(port.readRegister(2).empty());

    int reading = -1;
    // Each failed reading waits up to 300 ms itself, so the loop needs no sleep. The 5 s cap keeps
    // a drive that stays silent from hanging the test.
    while (reading < 0 && steady_clock::now() - resetAt < seconds(5))
        reading = port.reading(20);
    EXPECT_GE(steady_clock::now() - resetAt, milliseconds(1000));
    EXPECT_EQ(reading, 15);
    EXPECT_EQ(port.reading(2), 0);
    EXPECT_EQ(port.reading(24), 3);
}

TEST_F(SimulatorTest, FrequencyReadingRampsInRealTime)
{
    port.writeRegister(14, TurnOnCode);
    port.writeRegister(20, 15);
    const auto commanded = steady_clock::now();
    port.writeRegister(11, 50);
    int counts = -1;
    // 8 is the reading expected at 50 Hz; polling stops there or after 3 s.
    while (counts != 8 && steady_clock::now() - commanded < seconds(3))
        counts = port.reading(12);
    EXPECT_EQ(counts, 8);
    // 50 Hz at 150 Hz/s takes a third of a second.
    EXPECT_GE(steady_clock::now() - commanded, milliseconds(300));
    EXPECT_NE(port.reading(0), 0);
}

TEST_F(SimulatorTest, TemperatureTripShowsInStatus)
{
    port.writeRegister(14, TurnOnCode);
    port.writeRegister(29, 106); // limit 0: the cool heatsink is already over it
    int status = -1;
    const auto start = steady_clock::now();
    while (status != 4 && steady_clock::now() - start < seconds(2))
        status = port.reading(2);
    EXPECT_EQ(status, 4);
}

TEST_F(SimulatorTest, ProgramClosingAndANewOneOpeningBothWork)
{
    EXPECT_EQ(port.reading(20), 15);
    port.close();
    // Leaves the simulator time to notice the hang-up before the new opening.
    std::this_thread::sleep_for(milliseconds(50));
    ASSERT_TRUE(port.open(simulator->devicePath()));
    port.writeRegister(22, 1);
    EXPECT_EQ(port.reading(22), 1);
}

TEST_F(SimulatorTest, DirectionChangeWhileTurningIsCounted)
{
    port.writeRegister(14, TurnOnCode);
    port.writeRegister(11, 30);
    // The drive needs time to ramp up from standstill, or the change would not come while turning.
    std::this_thread::sleep_for(milliseconds(100));
    port.writeRegister(30, 1);
    EXPECT_EQ(simulator->directionChangeWarnings(), 1);
}

TEST_F(SimulatorTest, PacedExchangesPassTheChecker)
{
    port.writeRegister(11, 20);
    port.readRegister(11);
    std::this_thread::sleep_for(milliseconds(20));
    port.readRegister(2);
    // One copy serves both checks, so they judge the same bytes.
    const auto trace = simulator->trace();
    EXPECT_TRUE(checkTrace(trace, BusyMachineToleranceUs).empty());
    EXPECT_EQ(programBytes(trace), (Bytes{203, 20, 11, 2}));
}

} // namespace
} // namespace kestra::sim::test
