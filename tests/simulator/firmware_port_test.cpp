#include "simulator/firmware_port.h"

#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

constexpr std::int64_t Line = ByteLine::ByteUs;

// The line and the firmware's handler on a made-up clock, no pseudo-terminal.
class FirmwarePortTest : public ::testing::Test {
protected:
    // The program writes byte at us; the firmware takes it once received.
    void programSends(std::int64_t us, std::uint8_t byte)
    {
        wires.fromProgram(us, byte);
        while (auto r = wires.received(us + Line))
            port.receive(r->value, r->us);
    }
    // Drive bytes complete by us, with their times.
    std::vector<ByteLine::Byte> sentBy(std::int64_t us)
    {
        std::vector<ByteLine::Byte> out;
        while (auto b = wires.sent(us))
            out.push_back(*b);
        return out;
    }

    DriveModel model;
    ByteLine wires;
    FirmwarePort port{model, wires};
};

TEST_F(FirmwarePortTest, ReadIsAnsweredAfterLineTimeLatencyAndLineTime)
{
    programSends(0, 20);
    EXPECT_EQ(wires.nextUs(), 2 * Line + 3000);
    EXPECT_TRUE(sentBy(2 * Line + 2999).empty());
    const auto answer = sentBy(2 * Line + 3000);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(answer[0].value, 15);
}

TEST_F(FirmwarePortTest, ByteAfterACommandIsItsValue)
{
    programSends(0, 192 + 40);
    programSends(20000, 12); // a value, not a read of register 12
    EXPECT_EQ(model.read(40), 12);
    EXPECT_FALSE(wires.nextUs());
}

TEST_F(FirmwarePortTest, DriveBytesQueueBehindEachOtherOnTheWire)
{
    port.faults.doubleAnswer = true;
    port.latencyMs = 0;
    programSends(0, 31);
    const auto answer = sentBy(1000000);
    ASSERT_EQ(answer.size(), 2u);
    EXPECT_EQ(answer[0].us, 2 * Line);
    EXPECT_EQ(answer[1].us, 3 * Line);
}

TEST_F(FirmwarePortTest, NoiseTakesTheWireAheadOfTheDrivesBytesDueLaterOnly)
{
    port.faults.echoWrites = true;
    port.faults.echoDelayMs = 400;
    programSends(0, 192 + 22); // its echo may start at Line + 400 ms
    programSends(20000, 1);
    wires.noise(10000, 7); // the wire is free: out at once
    wires.noise(10000, 8); // and the next right behind it
    port.latencyMs = 0;
    port.faults.echoWrites = false;
    port.faults.doubleAnswer = true;
    programSends(500000, 31); // two bytes from Line after 500 ms
    // While the first is on the wire: after both, as the second was due before the noise.
    wires.noise(500000 + Line + 1000, 9);
    const auto bytes = sentBy(2000000);
    ASSERT_EQ(bytes.size(), 7u);
    const struct {
        std::int64_t us;
        int value;
        bool unasked;
    } expected[] = {
        {10000 + Line, 7, true},
        {10000 + 2 * Line, 8, true},
        {Line + 400000 + Line, 192 + 22, false},
        {20000 + Line + 400000 + Line, 1, false},
        {500000 + 2 * Line, 141, false},
        {500000 + 3 * Line, 141, false},
        {500000 + 4 * Line, 9, true},
    };
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(bytes[i].us, expected[i].us) << i;
        EXPECT_EQ(bytes[i].value, expected[i].value) << i;
        EXPECT_EQ(bytes[i].unasked, expected[i].unasked) << i;
    }
}

TEST_F(FirmwarePortTest, ABusyDriveCountsOnlyItsOwnBytesAsStillToSend)
{
    port.faults.busy = true;
    wires.noise(0, 7);
    wires.noise(0, 7);
    wires.noise(0, 7); // on the wire until 3 line times
    EXPECT_FALSE(wires.driveDoneUs());
    programSends(0, 20); // taken at Line, while the noise is on the wire
    const auto bytes = sentBy(1000000);
    ASSERT_EQ(bytes.size(), 4u); // the read was answered, after the noise
    EXPECT_EQ(bytes[3].value, 15);
    EXPECT_FALSE(bytes[3].unasked);
}

TEST_F(FirmwarePortTest, ProgramBytesWrittenTogetherArriveOneLineTimeApart)
{
    wires.fromProgram(0, 20);
    wires.fromProgram(0, 31);
    const auto first = wires.received(10 * Line);
    const auto second = wires.received(10 * Line);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->us, Line);
    EXPECT_EQ(second->us, 2 * Line);
}

TEST_F(FirmwarePortTest, LateAnswerAddsToTheLatency)
{
    port.faults.lateMs = 40;
    programSends(0, 20);
    EXPECT_EQ(wires.nextUs(), 2 * Line + 43000);
}

TEST_F(FirmwarePortTest, RestartingFirmwareDropsAHalfReceivedWrite)
{
    programSends(0, 192 + 22);
    model.powerCycle();
    programSends(20000, 1);
    for (int i = 0; i < 101; ++i)
        model.advance(0.01);
    programSends(2000000, 20); // taken as a read again, not as a value
    EXPECT_EQ(model.read(22), 0);
    EXPECT_EQ(sentBy(3000000).size(), 1u);
}

} // namespace
} // namespace kestra::sim
