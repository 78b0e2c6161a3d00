// The receive paths alone: when each hands a drive byte over to the program.
#include "simulator/receive_path.h"

#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

using Kind = ReceivePathSetting::Kind;
// Integer division drops the fraction, so this is 4166 and the timeout below is 16664. The tests
// compare to the microsecond, so rounding up to 4167 here would shift every expectation built on
// it.
constexpr std::int64_t CharacterUs = 10'000'000 / 2400; // 10 bits at 2400 baud
constexpr std::int64_t FifoTimeoutUs = 4 * CharacterUs;

// Leaves the byte values out, so that a whole delivery compares with a plain list of times.
std::vector<std::int64_t> times(const std::vector<ReceivePath::Byte>& bytes)
{
    std::vector<std::int64_t> out;
    for (const auto& b : bytes)
        out.push_back(b.us);
    return out;
}

// Runs the path to `untilUs` in 100 us steps and returns when each byte became readable.
std::vector<std::int64_t> deliveries(ReceivePath& path, std::int64_t untilUs)
{
    std::vector<std::int64_t> out;
    // The step does not blur the result, because the time kept is the one the path stamps on the
    // byte and not the time of the call. A byte readable at 29162 is fetched by the call at 29200
    // and still listed as 29162.
    for (std::int64_t now = 0; now <= untilUs; now += 100)
        for (const auto& b : path.delivered(now))
            out.push_back(b.us);
    return out;
}

TEST(ReceivePathText, ParsesEveryPathAndRefusesTheRest)
{
    struct Case {
        const char* text;
        std::optional<ReceivePathSetting> setting;
    };
    // An empty optional marks text that must be refused. A delay needs its number and may be 0,
    // while usb without a number means 16 and refuses 0.
    const std::vector<Case> cases = {
        {"instant", ReceivePathSetting{Kind::Instant, 0}},
        {"delay:30", ReceivePathSetting{Kind::Delay, 30}},
        {"delay 0", ReceivePathSetting{Kind::Delay, 0}},
        {"16550", ReceivePathSetting{Kind::Uart16550, 0}},
        {"usb", ReceivePathSetting{Kind::Usb, 16}},
        {"usb:4", ReceivePathSetting{Kind::Usb, 4}},
        {"delay", std::nullopt},
        {"delay:", std::nullopt},
        {"delay:-1", std::nullopt},
        {"delay:3x", std::nullopt},
        {"usb:0", std::nullopt},
        {"16550:9", std::nullopt},
        {"uart", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto setting = parseReceivePath(c.text);
        // Must end the test on a mismatch: the lines below dereference both optionals.
        ASSERT_EQ(setting.has_value(), c.setting.has_value()) << c.text;
        if (setting) {
            EXPECT_EQ(setting->kind, c.setting->kind) << c.text;
            EXPECT_EQ(setting->ms, c.setting->ms) << c.text;
            // The text a setting writes has to parse back to the same time, so a plain usb keeps
            // its 16 ms.
            EXPECT_EQ(parseReceivePath(setting->text())->ms, setting->ms) << c.text;
        }
    }
}

TEST(ReceivePath, InstantAndDelayHandOverInOrder)
{
    // No setting is given here: a new path hands a byte over in the microsecond it arrives.
    ReceivePath instant;
    instant.arrive(1000, 5);
    EXPECT_EQ(times(instant.delivered(1000)), (std::vector<std::int64_t>{1000}));

    ReceivePath delay;
    delay.setSetting({Kind::Delay, 30});
    delay.arrive(1000, 5);
    delay.arrive(5000, 6);
    // The earliest byte still waiting decides: 1000 + 30000, not the 35000 of the second.
    EXPECT_EQ(delay.nextUs(), 31000);
    EXPECT_TRUE(delay.delivered(30999).empty());
    // Asked late, at 40000, the path still gives each byte its own time, in order of arrival.
    EXPECT_EQ(times(delay.delivered(40000)), (std::vector<std::int64_t>{31000, 35000}));
    EXPECT_FALSE(delay.nextUs());
}

TEST(ReceivePath, A16550ReportsALoneByteByItsCharacterTimeout)
{
    ReceivePath fifo;
    fifo.setSetting({Kind::Uart16550, 0});
    fifo.arrive(1000, 7);
    // A lone byte never reaches the trigger level, so only the timeout can release it, at 1000 +
    // 16664 = 17664.
    EXPECT_EQ(fifo.nextUs(), 1000 + FifoTimeoutUs);
    EXPECT_TRUE(fifo.delivered(1000 + FifoTimeoutUs - 1).empty());
    EXPECT_EQ(times(fifo.delivered(1000 + FifoTimeoutUs)), (std::vector<std::int64_t>{1000 + FifoTimeoutUs}));
}

TEST(ReceivePath, A16550HandsATwoByteAnswerOverTogether)
{
    ReceivePath fifo;
    fifo.setSetting({Kind::Uart16550, 0});
    fifo.arrive(0, 1);
    fifo.arrive(CharacterUs, 2); // restarts the timeout
    // 4166 + 16664 = 20830. Were the timeout counted from the first byte, that byte would come at
    // 16664, alone.
    const std::int64_t at = CharacterUs + FifoTimeoutUs;
    EXPECT_EQ(deliveries(fifo, 40000), (std::vector<std::int64_t>{at, at}));
}

TEST(ReceivePath, A16550ReportsAtItsTriggerLevelAndOneByOneBelow2400Baud)
{
    ReceivePath fifo;
    fifo.setSetting({Kind::Uart16550, 0});
    // One byte more than the trigger level of eight, so that the ninth is left over and has to
    // wait for the timeout.
    for (int i = 0; i < 9; ++i)
        fifo.arrive(i * CharacterUs, static_cast<std::uint8_t>(i));
    const auto got = deliveries(fifo, 200000);
    ASSERT_EQ(got.size(), 9u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(got[i], 7 * CharacterUs) << i; // at the eighth byte
    // The timeout runs from the ninth byte's own arrival: 33328 + 16664 = 49992.
    EXPECT_EQ(got[8], 8 * CharacterUs + FifoTimeoutUs);

    ReceivePath slow;
    slow.setSetting({Kind::Uart16550, 0});
    slow.setBaud(1200);
    slow.arrive(1000, 1);
    EXPECT_EQ(times(slow.delivered(1000)), (std::vector<std::int64_t>{1000}));
}

TEST(ReceivePath, AUsbAdapterHoldsBytesUntilItsTimerAtAnyPhase)
{
    std::int64_t shortest = 1'000'000, longest = 0;
    int together = 0, periodApart = 0;
    // The seed decides the timer's phase. Fixed seeds keep the counts checked at the end the same
    // from run to run.
    for (std::uint32_t seed = 0; seed < 400; ++seed) {
        ReceivePath usb(seed);
        usb.setSetting({Kind::Usb, 16});
        usb.arrive(0, 1);
        usb.arrive(CharacterUs, 2);
        const auto got = deliveries(usb, 60000);
        ASSERT_EQ(got.size(), 2u);
        ASSERT_GE(got[0], 0);
        ASSERT_LT(got[0], 16000);
        shortest = std::min(shortest, got[0]);
        longest = std::max(longest, got[0]);
        // The second byte comes with the first or misses that expiry by a whole period.
        if (got[1] == got[0])
            ++together;
        else if (got[1] == got[0] + 16000)
            ++periodApart;
        else
            ADD_FAILURE() << "second byte " << got[1] - got[0] << " us after the first";
    }
    // The first waits must spread over nearly the whole 16 ms period, which a timer started by the
    // arriving byte would not give.
    EXPECT_LT(shortest, 1000);
    EXPECT_GT(longest, 15000);
    // A byte time is about a quarter of the period.
    EXPECT_GT(periodApart, 40);
    // With even phases an expiry falls between the two bytes in about 4166 / 16000 of the runs,
    // some 104 of 400, and the other 296 deliver both together. The bounds of 40 and 200 leave
    // wide room on either side.
    EXPECT_GT(together, 200);
}

} // namespace
} // namespace kestra::sim
