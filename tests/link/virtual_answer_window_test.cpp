// Answer windows on every receive path a real port has, on the drive's clock:
// how a window ends, what a reading is and when the line is out of step,
// exactly, whatever the path delays. What only the real clock and a real
// device path can show stays in answer_window_test.cpp.
#include "exchange/line_limits.h"
#include "receive_path_case.h"
#include "virtual_link_fixture.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kestra;
using namespace kestra::test;
using namespace std::chrono_literals;
using Kind = sim::ReceivePathSetting::Kind;

namespace {

using Path = ReceivePathCase;

const Path Paths[] = {
    {"Instant", {Kind::Instant, 0}, false},
    {"Uart16550", {Kind::Uart16550, 0}, false},
    {"Usb", {Kind::Usb, 16}, false},
    {"Uart16550EchoedWrites", {Kind::Uart16550, 0}, true},
    {"UsbEchoedWrites", {Kind::Usb, 16}, true},
    {"Delay30", {Kind::Delay, 30}, false},
};

class VirtualAnswerWindows : public ::testing::TestWithParam<Path> {
protected:
    VirtualLink link{GetParam().options()};
};

} // namespace

TEST_P(VirtualAnswerWindows, EveryReadingIsTheDrivesOwnAndEveryByteIsPaced)
{
    for (int i = 0; i < 12; ++i) {
        const int value = 2 + i % 13;
        link.write(20, value);
        // Once the line has shown how late its echoes come, each is taken by its own write.
        if (i >= 2) {
            EXPECT_EQ(link.vars.StrString, GetParam().echo ? QByteArray(1, static_cast<char>(value)) : QByteArray())
                << "what came back for the value byte, write " << i;
        }
        const auto start = link.now();
        EXPECT_EQ(link.read(20), value) << "read " << i;
        EXPECT_GE(link.now() - start, 20ms) << "read " << i;
        EXPECT_EQ(link.vars.StrString, QByteArray(1, static_cast<char>(value))) << "read " << i;
        EXPECT_EQ(link.read(16), 212) << "read " << i; // no current: the drive is off
        link.vars.NumMyB = 0;
        EXPECT_EQ(link.exchange.OwnRead(27), ExchangeOutcome::Done);
        EXPECT_EQ(link.vars.NumMyB, 110) << "own read " << i;
    }
    EXPECT_EQ(link.sentAt.size(), 12u * 5);
    link.expectPaced();
}

// Until the drive has shown whether it echoes, a write's byte waits for an
// echo: a drive that does not echo holds the first write that long, once;
// one that echoes ends the wait with its echo. (That the event loop runs in
// such a wait only the real clock shows: answer_window_test.cpp.)
TEST_P(VirtualAnswerWindows, AFirstWriteWaitsForAnEchoUntilTheDriveHasShownWhetherItEchoes)
{
    const auto echoDiscovery = LineLimits{}.echoDiscovery;
    link.write(20, 5);
    ASSERT_EQ(link.sentAt.size(), 2u);
    if (GetParam().echo) {
        EXPECT_LT(link.now() - link.sentAt.front(), echoDiscovery) << "an echo ends the wait for it";
    } else {
        EXPECT_GE(link.now() - link.sentAt.front(), echoDiscovery) << "the write waited for an echo";
    }
    // Shown now: the next write waits only for its bytes and their echoes.
    const auto second = link.now();
    link.write(20, 6);
    EXPECT_LT(link.now() - second, echoDiscovery);
    EXPECT_EQ(link.read(20), 6);
}

TEST_P(VirtualAnswerWindows, ATwoByteAnswerReadsMinusOne)
{
    // Two registers the drive answers differently, so that a byte of one
    // read's answer taken by the next shows.
    const struct {
        int address;
        int value;
    } registers[] = {{31, 141}, {20, 15}};
    // The line's answers have been seen: enough of them that a USB
    // adapter's timer has shown its range, as the first panel actions do.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(link.read(registers[i % 2].address), registers[i % 2].value) << "warm-up read " << i;
    link.drive().setDoubleAnswer(true);
    // Where the second byte comes a burst later (a USB adapter's timer), an
    // answer split so may read as its first byte, which is the drive's own;
    // the line learns to wait for the burst.
    const bool bursts = GetParam().setting.kind == Kind::Usb;
    for (int i = 0; i < 24; ++i) {
        const auto& r = registers[i % 2];
        const int reading = link.read(r.address);
        if (bursts && reading == r.value)
            continue;
        EXPECT_EQ(reading, -1) << "read " << i;
        // A burst may also bring the rest of the answer before.
        if (!bursts) {
            EXPECT_EQ(link.vars.StrString, QByteArray(2, static_cast<char>(r.value))) << "read " << i;
        }
    }
    link.drive().setDoubleAnswer(false);
    EXPECT_EQ(link.read(31), 141);
    EXPECT_EQ(link.read(20), 15);
    link.expectPaced();
}

TEST_P(VirtualAnswerWindows, ASilentDriveReadsMinusOneWithinSixtyMilliseconds)
{
    EXPECT_EQ(link.read(20), 15);
    link.drive().setSilent(true);
    for (int i = 0; i < 5; ++i) {
        const auto start = link.now();
        EXPECT_EQ(link.read(20), -1) << "read " << i;
        EXPECT_GE(link.now() - start, 20ms) << "read " << i;
        // The window's cap, exact on the drive's clock: every read, not most.
        EXPECT_LT(link.now() - link.sentAt.back(), 60ms) << "read " << i;
    }
    link.drive().setSilent(false);
    // The first answers after the silence could as well be late answers to
    // reads given up before: they read nothing while those could still come,
    // never another read's value, and then the drive's own again.
    const auto back = link.now();
    int reading = -1;
    while (reading == -1 && link.now() - back < 2 * LineLimits{}.horizonLimit) {
        reading = link.read(20);
        EXPECT_TRUE(reading == -1 || reading == 15) << reading;
    }
    EXPECT_EQ(reading, 15) << "no reading within two horizons' limits of the silence";
    EXPECT_EQ(link.read(20), 15);
    link.expectPaced();
}

INSTANTIATE_TEST_SUITE_P(ReceivePaths, VirtualAnswerWindows, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });

// A byte that arrives sooner after the send than a request and its answer
// take on the wire is something else's: dropped.
TEST(VirtualAnswerWindow, AByteTooSoonAfterTheSendIsNotItsAnswer)
{
    VirtualLink link{{}};
    link.drive().setRegister(5, 42);
    // The drive's port sends a stray byte the moment each request is handed over.
    QObject::connect(&link.line, &DriveLine::byteSent, &link.line,
                     [&link](int, auto) { link.drive().sendNoise({0x63}); });
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(link.read(5), 42) << i;
        EXPECT_EQ(link.vars.StrString, QByteArray("\x2a")) << i;
    }
    // The stray bytes were on the line, each before its read's answer.
    EXPECT_EQ(link.driveBytesAt().size(), 2u * 5);
}

// The window ends at 20 ms when the answer is in well before, and waits for
// one that comes later, then for the quiet guard a second byte would need.
TEST(VirtualAnswerWindow, AReadEndsAtTwentyMillisecondsOrWhenItsLateAnswerIsComplete)
{
    struct Case {
        int latencyMs; // the firmware's, after the request's character time
        bool late;     // the answer comes after the 20 ms
    };
    for (const Case c : {Case{3, false}, Case{28, true}}) {
        VirtualLink link{{}};
        link.drive().setLatencyMs(c.latencyMs);
        // Settled on the line first, as a panel's first reads are.
        for (int i = 0; i < 12; ++i)
            ASSERT_EQ(link.read(20), 15);
        const auto start = link.now();
        EXPECT_EQ(link.read(20), 15) << c.latencyMs;
        const auto end = link.now();
        const auto sent = link.sentAt.back();
        const auto answered = link.driveBytesAt().back();
        EXPECT_EQ(answered > sent + 20ms, c.late) << c.latencyMs;
        EXPECT_GE(end - sent, 20ms) << c.latencyMs;
        if (c.late) {
            EXPECT_GE(end - answered, LineLimits{}.quietGuard) << "the guard for a second byte";
        } else {
            EXPECT_LT(end - start, 20ms + LineLimits::CharacterTime) << "the window outlasted its 20 ms";
        }
    }
}
