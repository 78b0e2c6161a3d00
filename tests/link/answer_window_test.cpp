// Answer windows on a real device path: the simulator behind a
// pseudo-terminal, on the program's real clock. Only what real time and a
// real device show is here: that every wait on the monotonic clock lasts at
// least its time, that the bytes the pseudo-terminal holds are all drained
// and read as the drive's, and that the event loop runs inside a real wait.
// How a window ends, what a reading is and when the line is out of step are
// checked exactly on the drive's clock in virtual_answer_window_test.cpp.
#include "exchange/answer_window.h"
#include "exchange/paced_wait.h"
#include "link_fixture.h"
#include "posted_events.h"
#include "simulator/drive_simulator.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <optional>
#include <thread>

using namespace kestra;
using namespace kestra::test;
using Clock = std::chrono::steady_clock;
using Kind = sim::ReceivePathSetting::Kind;

namespace {

double msFrom(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

class AnswerWindows : public ::testing::Test {
protected:
    void open(sim::ReceivePathSetting receivePath, bool echoWrites)
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        options.receivePath = receivePath;
        options.echoWrites = echoWrites;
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

// A path that holds the drive's bytes (a 16550's FIFO timeout) and echoes
// writes, so that the pseudo-terminal has the most to hand over late.
TEST_F(AnswerWindows, EveryReadingIsTheDrivesOwnAndEveryByteIsPaced)
{
    open({Kind::Uart16550, 0}, true);
    if (HasFatalFailure())
        return;
    int ticks = 0;
    QTimer ticker; // stands for the windows' timers
    ticker.setInterval(2);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    int ticksOnceLearnt = 0;
    for (int i = 0; i < 12; ++i) {
        const int value = 2 + i % 13;
        if (i == 2)
            ticksOnceLearnt = ticks;
        write(20, value);
        // Once the line has shown how late its echoes come, each is taken by its own write.
        if (i >= 2) {
            EXPECT_EQ(vars.StrString, QByteArray(1, static_cast<char>(value)))
                << "what came back for the value byte, write " << i;
        }
        const auto start = Clock::now();
        EXPECT_EQ(read(20), value) << "read " << i;
        EXPECT_GE(msFrom(start, Clock::now()), 20.0);
        EXPECT_EQ(vars.StrString.size(), 1);
        EXPECT_EQ(read(16), 212) << "read " << i; // no current: the drive is off
        vars.NumMyB = 0;
        EXPECT_EQ(exchange->OwnRead(27), ExchangeOutcome::Done);
        EXPECT_EQ(vars.NumMyB, 110) << "own read " << i;
    }
    // Once the echoes are known every wait is short (none runs the event loop
    // itself): fifty bytes, at least a second of waits, each ending at most
    // 60 ms after the one before, and a timer served at a wait's end at least
    // every 200 ms, so at least three times.
    EXPECT_GE(ticks - ticksOnceLearnt, 3) << "the windows' timers were not served while the exchanges went on";
    EXPECT_EQ(sentAt.size(), 12u * 5);
    expectPaced();
}

// A read asleep on the line ends with a round of the event loop when
// something came for the windows meanwhile (posted, from any thread, as the
// display's reader posts a click), and leaves the round out when nothing did
// and no timer had to be served: most reads of a run cost no round at all.
TEST_F(AnswerWindows, AReadEndsWithARoundOnlyWhenSomethingCame)
{
    open({Kind::Instant, 0}, false);
    if (HasFatalFailure())
        return;
    write(20, 5); // the first write's long wait, which runs the event loop
    PostedEvents receiver;
    for (int i = 0; i < 3; ++i) {
        std::thread([&] { receiver.post(); }).join();
        EXPECT_EQ(read(20), 5);
        EXPECT_EQ(receiver.delivered, i + 1) << "what was posted before read " << i << " waited past it";
    }
    int ticks = 0;
    QTimer ticker; // a round serves it once, however many times it fell due
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start();
    constexpr int Reads = 30;
    for (int i = 0; i < Reads; ++i)
        EXPECT_EQ(read(20), 5);
    // Rounds come every 200 ms for the timers, about every tenth read: fewer
    // than three in four reads unless every read took ten times its 20 ms.
    EXPECT_GE(ticks, 1);
    EXPECT_LT(ticks, Reads * 3 / 4) << "a round at nearly every read";
}

// A timer the line's clock is told of (a phase's end) is served at the first
// wait's end after it falls due, not when the rule for other timers comes round.
TEST_F(AnswerWindows, ATimerTheClockIsToldOfIsServedAtTheFirstReadAfterIt)
{
    open({Kind::Instant, 0}, false);
    if (HasFatalFailure())
        return;
    write(20, 5);
    PostedEvents receiver;
    for (int i = 0; i < 3; ++i) {
        // A round at this read's end: the next comes for timers only 200 ms on.
        receiver.post();
        EXPECT_EQ(read(20), 5);
        bool fired = false;
        QTimer::singleShot(10, Qt::PreciseTimer, [&] { fired = true; });
        line->clock().timerDueAt(Clock::now() + std::chrono::milliseconds(10));
        EXPECT_EQ(read(20), 5); // at least 20 ms: past the timer
        EXPECT_TRUE(fired) << "the timer waited past the read after it fell due, " << i;
        QCoreApplication::processEvents();
    }
}

// A wait longer than a read's window (here a first write's, the drive not yet
// known to echo or not) runs the event loop while it lasts: a click is taken
// when it comes, not when the wait ends.
TEST_F(AnswerWindows, ALongWindowServesTheWindowsWhileItLasts)
{
    open({Kind::Instant, 0}, false);
    if (HasFatalFailure())
        return;
    const auto start = Clock::now();
    std::optional<Clock::time_point> served;
    QTimer::singleShot(30, [&] { served = Clock::now(); });
    write(20, 5);
    const auto end = Clock::now();
    ASSERT_GE(msFrom(start, end), 250.0) << "the write waited for an echo";
    ASSERT_TRUE(served.has_value());
    EXPECT_GE(msFrom(*served, end), 100.0) << "the timer ran only as the wait ended";
}
