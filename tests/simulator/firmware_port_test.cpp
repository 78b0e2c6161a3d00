#include "simulator/firmware_port.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <set>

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

// A read every 200 ms; the answers to the repeated reads come again, each
// copy starting the repeat's time after its answer is out.
TEST_F(FirmwarePortTest, RepeatSendsTheChosenReadsAnswersAgainLater)
{
    const struct {
        int everyNth;
        int ms;
        std::vector<int> repeated; // which of four reads, from 1
    } cases[] = {{1, 100, {1, 2, 3, 4}}, {2, 30, {2, 4}}, {3, 150, {3}}, {1, 0, {1, 2, 3, 4}}};
    for (const auto& c : cases) {
        ByteLine line;
        DriveModel drive;
        FirmwarePort firmware(drive, line);
        firmware.setRepeat(c.everyNth, c.ms);
        std::vector<ByteLine::Byte> got;
        for (int read = 1; read <= 4; ++read) {
            const std::int64_t sent = read * 200000;
            line.fromProgram(sent, 31);
            while (auto r = line.received(sent + Line))
                firmware.receive(r->value, r->us);
            while (auto b = line.sent(sent + 199999))
                got.push_back(*b);
        }
        std::vector<std::int64_t> expected;
        for (int read = 1; read <= 4; ++read) {
            const std::int64_t answered = read * 200000 + 2 * Line + 3000;
            expected.push_back(answered);
            if (std::find(c.repeated.begin(), c.repeated.end(), read) != c.repeated.end())
                expected.push_back(answered + c.ms * 1000LL + Line);
        }
        ASSERT_EQ(got.size(), expected.size()) << c.everyNth << " " << c.ms;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].us, expected[i]) << c.everyNth << " " << c.ms << " byte " << i;
            EXPECT_EQ(got[i].value, 141) << i;
        }
    }
}

TEST_F(FirmwarePortTest, ARepeatedDoubleAnswerIsSentAgainAfterItsSecondByte)
{
    port.faults.doubleAnswer = true;
    port.faults.doubleGapMs = 10;
    port.setRepeat(1, 50);
    programSends(0, 31);
    const auto bytes = sentBy(1000000);
    ASSERT_EQ(bytes.size(), 3u);
    EXPECT_EQ(bytes[1].us, bytes[0].us + 10000 + Line);
    EXPECT_EQ(bytes[2].us, bytes[1].us + 50000 + Line);
}

// Latencies drawn from the spread: every one inside it, reaching across
// most of it, not all alike, and the same again for the same seed.
TEST(FirmwarePortSpread, EachReadsLatencyIsDrawnFromTheSpread)
{
    auto latencies = [](int minMs, int maxMs, std::uint32_t seed, int lateMs) {
        ByteLine line;
        DriveModel drive;
        FirmwarePort firmware(drive, line, seed);
        firmware.faults.spreadMinMs = minMs;
        firmware.faults.spreadMaxMs = maxMs;
        firmware.faults.lateMs = lateMs;
        firmware.setLatencySchedule({{1000, 1}}, 2); // the spread stands in for the schedule as well
        std::vector<std::int64_t> out;
        for (int read = 0; read < 400; ++read) {
            const std::int64_t sent = read * 1000000LL;
            line.fromProgram(sent, 20);
            while (auto r = line.received(sent + Line))
                firmware.receive(r->value, r->us);
            while (auto b = line.sent(sent + 999999))
                out.push_back(b->us - (sent + 2 * Line)); // the time between the read's end and the answer's start
        }
        return out;
    };
    const struct {
        int minMs, maxMs;
    } cases[] = {{0, 250}, {150, 240}, {10, 27}, {5, 5}};
    for (const auto& c : cases) {
        const auto got = latencies(c.minMs, c.maxMs, 7, 0);
        ASSERT_EQ(got.size(), 400u) << c.minMs << "-" << c.maxMs;
        const auto [low, high] = std::minmax_element(got.begin(), got.end());
        EXPECT_GE(*low, c.minMs * 1000LL) << c.minMs << "-" << c.maxMs;
        EXPECT_LE(*high, c.maxMs * 1000LL) << c.minMs << "-" << c.maxMs;
        // 400 uniform draws reach within 5% of either end.
        EXPECT_LE(*low, c.minMs * 1000LL + (c.maxMs - c.minMs) * 50) << c.minMs << "-" << c.maxMs;
        EXPECT_GE(*high, c.maxMs * 1000LL - (c.maxMs - c.minMs) * 50) << c.minMs << "-" << c.maxMs;
        if (c.maxMs > c.minMs) {
            EXPECT_GT(std::set<std::int64_t>(got.begin(), got.end()).size(), 300u) << c.minMs << "-" << c.maxMs;
        }
        EXPECT_EQ(latencies(c.minMs, c.maxMs, 7, 0), got); // the seed decides
    }
    EXPECT_NE(latencies(10, 27, 8, 0), latencies(10, 27, 7, 0));
    // A late answer adds to the drawn latency.
    const auto spread = latencies(10, 27, 7, 0), late = latencies(10, 27, 7, 30);
    for (std::size_t i = 0; i < spread.size(); ++i)
        EXPECT_EQ(late[i], spread[i] + 30000) << i;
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
