// The receive paths on the simulator's line: when the program can read an
// answer, and an echo, after its request.
#include "simulator_fixture.h"

#include <poll.h>

namespace kestra::sim::test {
namespace {

using namespace std::chrono;
using Bytes = std::vector<std::uint8_t>;
using Kind = ReceivePathSetting::Kind;

// Request, 3 ms latency, answer: 4167 + 3000 + 4167 us before the answer's stop bit is in.
constexpr double WireMs = 11.33;

struct PathCase {
    const char* name;
    ReceivePathSetting setting;
    double earliestMs; // the answer readable no sooner than this after the request
    double latestMs;   // and, the machine willing, no later
};

const std::vector<PathCase> Paths = {
    {"instant", {Kind::Instant, 0}, WireMs, WireMs + 3},
    {"delay", {Kind::Delay, 15}, WireMs + 15, WireMs + 18},
    {"uart16550", {Kind::Uart16550, 0}, WireMs + 16.67, WireMs + 19.67},
    {"usb", {Kind::Usb, 16}, WireMs, WireMs + 16 + 3},
};

class ReceivePaths : public SimulatorTest, public ::testing::WithParamInterface<PathCase> {};

// Sends `byte` and returns the bytes of its answer with how long after the send each batch came.
std::pair<Bytes, double> answerTo(RawPort& port, std::uint8_t byte)
{
    port.flush();
    const auto sent = steady_clock::now();
    port.send(byte);
    pollfd p{port.fd(), POLLIN, 0};
    if (poll(&p, 1, 300) <= 0)
        return {{}, 0};
    const double ms = duration<double, std::milli>(steady_clock::now() - sent).count();
    return {port.receiveFor(milliseconds(40)), ms};
}

TEST_P(ReceivePaths, AnswerAndEchoBecomeReadableAsThePathHandsThemOver)
{
    const PathCase& c = GetParam();
    startSimulator({.linkPath = "", .latencyMs = 3, .tracePath = "", .receivePath = c.setting});
    EXPECT_EQ(simulator->receivePath().text(), c.setting.text());
    for (int i = 0; i < 5; ++i) {
        const auto [answer, ms] = answerTo(port, 20);
        EXPECT_EQ(answer, Bytes{15});
        EXPECT_GE(ms, c.earliestMs - 0.5) << "read " << i;
        // An upper bound only the machine's load can break; generous.
        EXPECT_LE(ms, c.latestMs + 15) << "read " << i;
    }
    // The trace stamps the answer when it became readable.
    const auto rx = entries(true), tx = entries(false);
    ASSERT_EQ(rx.size(), tx.size());
    for (std::size_t i = 0; i < rx.size(); ++i)
        EXPECT_GE(tx[i].us - rx[i].us, static_cast<std::int64_t>((c.earliestMs - 0.5) * 1000)) << i;

    // Echoed write bytes come the same way: a command byte is received a
    // line time after it was sent and echoed at once.
    simulator->setEchoWrites(true);
    const auto [echo, echoMs] = answerTo(port, 192 + 22);
    EXPECT_EQ(echo, Bytes{192 + 22});
    EXPECT_GE(echoMs, c.earliestMs - 3 - 0.5);
    port.send(1); // the value byte, so that the drive is not left waiting for it
    port.receiveAnswer(milliseconds(100));
}

TEST_P(ReceivePaths, TheCommandLanguageSetsThePath)
{
    const PathCase& c = GetParam();
    EXPECT_EQ(simulator->command("path " + c.setting.text()), "ok");
    EXPECT_EQ(simulator->receivePath().text(), c.setting.text());
    EXPECT_NE(simulator->command("status").find("receive path " + c.setting.text()), std::string::npos);
    EXPECT_EQ(simulator->command("path usb:0"), "error: usage: path instant|delay:MS|16550|usb[:MS]");
}

INSTANTIATE_TEST_SUITE_P(Paths, ReceivePaths, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

TEST_F(SimulatorTest, ATwoByteAnswerOnA16550ComesInOneGo)
{
    simulator->setReceivePath({Kind::Uart16550, 0});
    simulator->setDoubleAnswer(true);
    const auto [answer, ms] = answerTo(port, 31);
    EXPECT_EQ(answer, (Bytes{141, 141}));
}

} // namespace
} // namespace kestra::sim::test
