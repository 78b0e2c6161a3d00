// A long run of fast cycles keeps its memory: resident size at the end is
// within a small bound of what it was once the run had settled in. On the
// real line, the whole panel and cycle window for a while; on a virtual
// line, the sequencer and the line through hours of the drive's time, where
// a leak of a few bytes per exchange adds up beyond the bound.
#include "fault_fixture.h"

#include "cycle/cycle_sequencer.h"
#include "virtual_line.h"
#include "virtual_phase_timer.h"

#include <QFile>

#include <algorithm>
#include <iostream>

using namespace kestra;
using namespace kestra::reliability;
using windows::test::at;

namespace {

constexpr int SettledAtMs = 6000;
constexpr int RunForMs = 24000;
// Heap fragmentation and Qt's caches may move a few pages; a leak of even a
// few hundred bytes per exchange over the run would be well beyond this.
constexpr long AllowedGrowthKb = 3 * 1024;

long residentKb()
{
    QFile status("/proc/self/status");
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

// The cycle window's settings and nothing kept of what the run shows.
struct ForgetfulView : cycle::CycleView {
    QString phaseTimeText(int) const override { return "0.1"; }
    QString speedText(int phase) const override { return phase == 2 ? "20" : "15"; }
    QString directionText(int phase) const override { return phase == 2 ? "CCW" : "CW"; }
    Integer accelerationSetting() const override { return 15; }
    Integer decelerationSetting() const override { return 15; }
    void setStopButtonCaption(const QString&) override {}
    void setStatusCaption(const QString&) override {}
    void showCurrentText(const QString&) override {}
    void showTemperatureText(const QString&) override {}
    void showFrequencyText(const QString&) override {}
    void returnToPanel() override {}
    void showRunRefused() override {}
};

} // namespace

using LongRun = FaultTest;

TEST_F(LongRun, ResidentMemoryStaysPutOverFastCycles)
{
    QTest::mouseClick(panel->button("Command1"), Qt::LeftButton); // the drive on
    long settled = -1, atEnd = -1;
    std::size_t directionWrites = 0;
    at(SettledAtMs, [&] {
        settled = residentKb();
        // The simulator's trace lives in this process too; only the run's own memory counts.
        simulator->clearTrace();
    });
    at(RunForMs, [&] {
        const auto bytes = sent();
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            directionWrites += bytes[i] == 192 + 30;
        simulator->clearTrace();
        atEnd = residentKb();
        QTest::mouseClick(cycleWindow->button("Command2"), Qt::LeftButton);
    });
    runCycle(RunForMs + RunWatchdogMs);

    ASSERT_GT(settled, 0);
    ASSERT_GT(atEnd, 0);
    std::cout << "VmRSS " << settled << " kB after " << SettledAtMs / 1000 << " s, " << atEnd << " kB after "
              << RunForMs / 1000 << " s; " << directionWrites << " direction writes in between" << std::endl;
    ASSERT_TRUE(runResult.has_value());
    EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(cycle::RunResult::Completed));
    // Two direction writes a cycle, and cycles of under two seconds: the run kept cycling all along.
    EXPECT_GE(directionWrites, 2u * 5);
    EXPECT_LE(atEnd - settled, AllowedGrowthKb);
}

TEST(LongRunOnAVirtualLine, ResidentMemoryStaysPutOverHoursOfTheDrivesTime)
{
    using namespace std::chrono_literals;
    constexpr std::chrono::minutes SettledAt = 10min, StopAt = 240min;
    sim::SimulatorOptions quiet;
    quiet.quiet = true;
    test::VirtualLine virtualLine(quiet);
    virtualLine.drive().setRegister(14, TurnOnCode);
    DriveLine line(virtualLine, virtualLine);
    ForgetfulView view;
    cycle::CycleSequencer* sequencer = nullptr;
    test::VirtualPhaseTimer timer(virtualLine, [&] { sequencer->Timer2Tick(); });
    cycle::CycleSequencer seq(line, view, timer, ShortLimits);
    sequencer = &seq;

    const auto start = virtualLine.now();
    long settled = -1, atEnd = -1;
    std::size_t directionWrites = 0, exchanges = 0;
    virtualLine.setOnTimeMoved([&] {
        timer.timeMoved();
        // The drive's trace is this process's memory too: counted and let go as the run goes.
        auto& drive = virtualLine.drive();
        if (drive.trace().size() < 4096 && virtualLine.now() - start < StopAt)
            return;
        const auto bytes = sim::programBytes(drive.trace());
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
            directionWrites += settled > 0 && bytes[i] == 192 + 30;
        exchanges += settled > 0 ? drive.answers().size() : 0;
        drive.clearTrace();
        const auto elapsed = virtualLine.now() - start;
        if (settled < 0 && elapsed >= SettledAt)
            settled = residentKb();
        if (atEnd < 0 && elapsed >= StopAt) {
            atEnd = residentKb();
            seq.StopAndExit();
        }
    });
    EXPECT_EQ(seq.RunCycles(), cycle::RunResult::Completed);

    ASSERT_GT(settled, 0);
    ASSERT_GT(atEnd, 0);
    std::cout << "VmRSS " << settled << " kB after " << SettledAt.count() << " min, " << atEnd << " kB after "
              << StopAt.count() << " min of the drive's time; " << exchanges << " reads answered and "
              << directionWrites << " direction writes in between" << std::endl;
    // Two direction writes a cycle, and cycles of a second or so: cycling all along.
    EXPECT_GE(directionWrites, 2u * 3600);
    EXPECT_LE(atEnd - settled, AllowedGrowthKb);
}
