// Answer windows on the receive paths a real port has, end to end through
// the simulator's pseudo-terminal: every reading is the drive's, whatever
// the path delays, and every byte is still at least 20 ms after the one
// before it by the program's own clock.
#include "exchange/answer_window.h"
#include "exchange/paced_wait.h"
#include "link_fixture.h"
#include "simulator/drive_simulator.h"

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>

using namespace kestra;
using namespace kestra::test;
using Clock = std::chrono::steady_clock;
using Kind = sim::ReceivePathSetting::Kind;

namespace {

double msFrom(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

struct Path {
    const char* name;
    sim::ReceivePathSetting setting;
    bool echo;
};

void PrintTo(const Path& p, std::ostream* os) { *os << p.name; }

const std::vector<Path> Paths = {
    {"Instant", {Kind::Instant, 0}, false},
    {"Uart16550", {Kind::Uart16550, 0}, false},
    {"Usb", {Kind::Usb, 16}, false},
    {"Uart16550EchoedWrites", {Kind::Uart16550, 0}, true},
    {"UsbEchoedWrites", {Kind::Usb, 16}, true},
    {"Delay30", {Kind::Delay, 30}, false},
};

class AnswerWindows : public ::testing::TestWithParam<Path> {
protected:
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        options.receivePath = GetParam().setting;
        options.echoWrites = GetParam().echo;
        simulator = std::make_unique<sim::DriveSimulator>(options);
        std::string error;
        ASSERT_TRUE(simulator->start(&error)) << error;
        qputenv("KESTRA_COM1", QByteArray::fromStdString(simulator->devicePath()));
        line = std::make_unique<DriveLine>();
        ASSERT_TRUE(line->port().setCommPort(1));
        ASSERT_TRUE(line->port().setPortOpen(true)) << line->port().errorText().toStdString();
        ASSERT_TRUE(line->port().setSettings("2400,N,8,1"));
        exchange = std::make_unique<RegisterExchange>(*line, vars.bind());
        QObject::connect(line.get(), &DriveLine::byteSent, line.get(),
                         [this](int, Clock::time_point at) { sentAt.push_back(at); });
    }
    void TearDown() override
    {
        exchange.reset();
        line.reset();
        simulator.reset();
        qunsetenv("KESTRA_COM1");
    }

    void write(int address, int value)
    {
        vars.Ram_Number = static_cast<Integer>(address);
        vars.VVaalluuee = static_cast<Integer>(value);
        ASSERT_EQ(exchange->WriteRegister(), ExchangeOutcome::Done);
    }
    int read(int address)
    {
        EXPECT_EQ(exchange->ReadRegister(address), ExchangeOutcome::Done);
        return vars.NumMyB;
    }

    // Every byte at least 20 ms after the one before it, on the program's clock.
    void expectPaced() const
    {
        for (std::size_t i = 1; i < sentAt.size(); ++i)
            EXPECT_GE(msFrom(sentAt[i - 1], sentAt[i]), 20.0) << "byte " << i;
    }

    std::unique_ptr<sim::DriveSimulator> simulator;
    std::unique_ptr<DriveLine> line;
    PanelVariables vars;
    std::unique_ptr<RegisterExchange> exchange;
    std::vector<Clock::time_point> sentAt;
};

} // namespace

TEST_P(AnswerWindows, EveryReadingIsTheDrivesOwnAndEveryByteIsPaced)
{
    int ticks = 0;
    QTimer ticker; // stands for the windows, which every read serves
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    for (int i = 0; i < 12; ++i) {
        const int value = 2 + i % 13;
        write(20, value);
        // Once the line has shown how late its echoes come, each is taken by its own write.
        if (i >= 2) {
            EXPECT_EQ(vars.StrString, GetParam().echo ? QByteArray(1, static_cast<char>(value)) : QByteArray())
                << "what came back for the value byte, write " << i;
        }
        const auto start = Clock::now();
        const int ticksBefore = ticks;
        EXPECT_EQ(read(20), value) << "read " << i;
        EXPECT_GE(msFrom(start, Clock::now()), 20.0);
        // A read's window, asleep on the line or not, ends with the windows served.
        EXPECT_GE(ticks - ticksBefore, 1) << "the windows were not served during read " << i;
        EXPECT_EQ(vars.StrString.size(), 1);
        EXPECT_EQ(read(16), 212) << "read " << i; // no current: the drive is off
        vars.NumMyB = 0;
        EXPECT_EQ(exchange->OwnRead(27), ExchangeOutcome::Done);
        EXPECT_EQ(vars.NumMyB, 110) << "own read " << i;
    }
    EXPECT_EQ(sentAt.size(), 12u * 5);
    expectPaced();
}

// A wait longer than a read's window (here a first write's, the drive not yet
// known to echo or not) runs the event loop while it lasts: a click is taken
// when it comes, not when the wait ends.
TEST_P(AnswerWindows, ALongWindowServesTheWindowsWhileItLasts)
{
    if (GetParam().echo)
        GTEST_SKIP() << "an echo ends the wait for it early";
    const auto start = Clock::now();
    std::optional<Clock::time_point> served;
    QTimer::singleShot(30, [&] { served = Clock::now(); });
    write(20, 5);
    const auto end = Clock::now();
    ASSERT_GE(msFrom(start, end), 250.0) << "the write waited for an echo";
    ASSERT_TRUE(served.has_value());
    EXPECT_GE(msFrom(*served, end), 100.0) << "the timer ran only as the wait ended";
}

TEST_P(AnswerWindows, ATwoByteAnswerReadsMinusOne)
{
    // The line's answers have been seen: enough of them that a USB
    // adapter's timer has shown its range, as the first panel actions do.
    // On the real clock a loaded machine can hold one of them past its window:
    // that read is missing (-1), which the line allows; another value never is.
    int answered = 0;
    for (int i = 0; i < 16; ++i) {
        const int reading = read(31);
        EXPECT_TRUE(reading == 141 || reading == -1) << "warm-up read " << i << " read " << reading;
        answered += reading == 141;
    }
    EXPECT_GE(answered, 12) << "the warm-up reads were answered";
    simulator->setDoubleAnswer(true);
    // Where the second byte comes a burst later (a USB adapter's timer), an
    // answer split so may read as its first byte, which is the drive's own;
    // the line learns to wait for the burst.
    const bool bursts = GetParam().setting.kind == Kind::Usb;
    for (int i = 0; i < 24; ++i) {
        const int reading = read(31);
        if (bursts && reading == 141)
            continue;
        EXPECT_EQ(reading, -1) << "read " << i;
        // A burst may also bring the rest of the answer before.
        if (!bursts) {
            EXPECT_EQ(vars.StrString, QByteArray(2, static_cast<char>(141))) << "read " << i;
        }
    }
    simulator->setDoubleAnswer(false);
    EXPECT_EQ(read(31), 141);
    expectPaced();
}

TEST_P(AnswerWindows, ASilentDriveReadsMinusOneWithinSixtyMilliseconds)
{
    EXPECT_EQ(read(20), 15);
    simulator->setSilent(true);
    std::vector<double> costs;
    for (int i = 0; i < 5; ++i) {
        const auto start = Clock::now();
        EXPECT_EQ(read(20), -1);
        costs.push_back(msFrom(sentAt.back(), Clock::now()));
        EXPECT_GE(msFrom(start, Clock::now()), 20.0);
    }
    std::sort(costs.begin(), costs.end());
    // The window's cap; a busy machine may stretch one read, not the median.
    EXPECT_LT(costs[2], 60.0);
    simulator->setSilent(false);
    // The first answer after the silence could as well be a late answer to a
    // read given up before: it reads nothing while the line gets back in step.
    const int back = read(20);
    EXPECT_TRUE(back == -1 || back == 15) << back;
    EXPECT_EQ(read(20), 15);
    expectPaced();
}

INSTANTIATE_TEST_SUITE_P(ReceivePaths, AnswerWindows, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });

// A byte that arrives sooner after the send than a request and its answer
// take on the wire is something else's: dropped.
TEST_F(LinkFixture, AByteTooSoonAfterTheSendIsNotItsAnswer)
{
    far->setResponder(answeringReads([this](std::uint8_t) {
        far->inject("\x63"); // at once: a stray byte
        return std::string("\x2a");
    }));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(exchange->ReadRegister(5), ExchangeOutcome::Done);
        EXPECT_EQ(vars.NumMyB, 42) << i;
        EXPECT_EQ(vars.StrString, QByteArray("\x2a")) << i;
    }
}

// The window ends at 20 ms when the answer is in well before, and waits for one that comes later.
TEST_F(LinkFixture, AReadEndsAtTwentyMillisecondsOrWhenItsLateAnswerIsComplete)
{
    answerReadsWith("\x2a");
    auto start = Clock::now();
    exchange->ReadRegister(5);
    EXPECT_EQ(vars.NumMyB, 42);
    EXPECT_GE(msFrom(start, Clock::now()), 20.0);

    // The far end answers 11.3 ms after the request; 25 ms more lands it
    // where a 16550 or a USB adapter would.
    far->setResponder(answeringReads([](std::uint8_t) {
        usleep(25000);
        return std::string("\x2b");
    }));
    start = Clock::now();
    exchange->ReadRegister(5);
    const double ms = msFrom(start, Clock::now());
    EXPECT_EQ(vars.NumMyB, 43);
    // The answer, then the quiet guard for a second byte.
    EXPECT_GE(ms, 36.3 + 8.3 - 1.0);
}
