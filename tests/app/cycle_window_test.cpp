// The cycle window's runs on the whole program, in the drive's time.
#include "virtual_program_fixture.h"
#include "whole_cycle_run.h"

#include <QLabel>
#include <QSet>

#include <algorithm>

using namespace kestra;
using namespace kestra::test;

namespace {

// The window's start speeds.
const std::vector<Write> OneCycle = oneCycleWrites(50, 45);

// A time of its own for each phase, so that one phase timed as another shows.
const std::pair<const char*, const char*> PhaseTimes[] = {
    {"Text1", "0.5"}, {"Text2", "0.3"}, {"Text3", "0.4"}, {"Text4", "0.2"}};
// Each phase's last write in OneCycle, and its time in milliseconds.
struct PhaseEnd {
    int phase;
    std::size_t lastWrite;
    std::int64_t ms;
};
const PhaseEnd PhaseEnds[] = {{1, 2, 500}, {2, 5, 300}, {3, 7, 400}, {4, 10, 200}};

// When each write's first byte went to the line, in milliseconds of the drive's time.
std::vector<double> writeStampsMs(const std::vector<sim::TraceEntry>& trace)
{
    std::vector<std::uint8_t> bytes;
    std::vector<std::int64_t> us;
    for (const auto& e : trace)
        if (e.fromProgram) {
            bytes.push_back(e.byte);
            us.push_back(e.us);
        }
    std::vector<double> stamps;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] >= 192) {
            stamps.push_back(us[i] / 1000.0);
            ++i;
        }
    return stamps;
}

} // namespace

using CycleWindowRun = WholeCycleRun<VirtualProgramFixture>;

// The whole run of the program on the real clock is in real_clock_test.cpp; here each
// phase lasts at least its own time on the drive's clock.
TEST_F(CycleWindowRun, RunWithTheDriveOnWritesWholeCyclesEachPhaseItsTimeAndThePanelFollowsTheReadings)
{
    turnDriveOn();
    openCycleWindow();
    for (const auto& [box, seconds] : PhaseTimes)
        cycleWindow().textBox(box)->setText(seconds);
    const auto w = runWholeCyclesAndCheckThePanel();
    ASSERT_TRUE(startsWith(w, OneCycle));
    // Each phase from its last write to the next phase's first, at least its time.
    const auto stamps = writeStampsMs(sim->trace());
    ASSERT_EQ(stamps.size(), w.size());
    for (const auto& [phase, lastWrite, ms] : PhaseEnds)
        EXPECT_GE(stamps[lastWrite + 1] - stamps[lastWrite], ms) << "phase " << phase;
    expectCleanTrace();
}

TEST_F(CycleWindowRun, WithTheDriveOffTheRunEndsByItselfCommandingOnlyZero)
{
    openCycleWindow();
    sim->clearTrace();
    clickRun();
    const auto w = writes();
    ASSERT_FALSE(w.empty());
    for (const auto& [address, value] : w) {
        if (address == 11) {
            EXPECT_EQ(value, 0);
        }
    }
    EXPECT_EQ(w.back(), (Write{30, 0}));
    EXPECT_FALSE(cycleWindow().isVisible());
    EXPECT_TRUE(panel().isVisible());
    expectCleanTrace();
}

TEST_F(CycleWindowRun, StopAndExitWithNoRunHidesAndGoCycleBringsItBackAsLeft)
{
    openCycleWindow("0.7");
    cycleWindow().textBox("Text5")->setText("33");
    cycleWindow().textBox("Text8")->setText("CCW");
    cycleWindow().slider("Slider2")->setValue(9);
    sim->clearTrace();
    clickStop();
    EXPECT_FALSE(cycleWindow().isVisible());
    EXPECT_TRUE(panel().isVisible());
    QTest::mouseClick(panel().button("Command7"), Qt::LeftButton);
    EXPECT_TRUE(cycleWindow().isVisible());
    EXPECT_EQ(cycleWindow().textBox("Text1")->text(), "0.7");
    EXPECT_EQ(cycleWindow().textBox("Text5")->text(), "33");
    EXPECT_EQ(cycleWindow().textBox("Text8")->text(), "CCW");
    EXPECT_EQ(cycleWindow().slider("Slider2")->Value(), 9);
    EXPECT_EQ(cycleWindow().slider("Slider1")->Value(), 15);
    EXPECT_TRUE(sim::programBytes(sim->trace()).empty()); // nothing is sent either way
}

TEST_F(CycleWindowRun, StopAndExitDuringTheStartUpStopsTheRunInsteadOfHidingIt)
{
    turnDriveOn();
    openCycleWindow();
    sim->clearTrace();
    at(150, [&] { clickStop(); }); // inside the 1 s settle
    clickRun();
    const auto w = writes();
    for (const auto& [address, value] : w) {
        if (address == 11) {
            EXPECT_EQ(value, 0) << "a speed was commanded after the stop";
        }
    }
    EXPECT_EQ(w.back(), (Write{30, 0}));
    EXPECT_FALSE(cycleWindow().sequencer().runInProgress());
    EXPECT_FALSE(cycleWindow().isVisible());
    expectCleanTrace();
}

TEST_F(CycleWindowRun, RunIsGreyedWhileARunIsOnAndAClickOnItStartsNothing)
{
    turnDriveOn();
    openCycleWindow();
    sim->clearTrace();
    QPushButton* run = cycleWindow().button("Command1");
    bool enabledDuringRun = true, clicked = false;
    at(1500, [&] {
        enabledDuringRun = run->isEnabled();
        clickRun();
        clicked = true;
    });
    every(20, [&] {
        if (!clicked || !startsWith(writes(), OneCycle))
            return false;
        clickStop();
        return true;
    });
    clickRun();
    EXPECT_FALSE(enabledDuringRun);
    EXPECT_TRUE(run->isEnabled()) << "RUN stayed greyed after the run";
    // One start-up only: a nested run would have written (20, 3), (11, 0) again
    // in the middle of the first run's phases.
    EXPECT_TRUE(startsWith(writes(), OneCycle));
    expectCleanTrace();
}

TEST_F(CycleWindowRun, ClosingTheWindowDuringARunStopsItAndTheWindowGoesAtRest)
{
    turnDriveOn();
    openCycleWindow();
    sim->clearTrace();
    bool visibleRightAfterClose = false;
    every(20, [&] {
        if (writes().size() < 6) // into phase 2: armed
            return false;
        cycleWindow().close();
        visibleRightAfterClose = cycleWindow().isVisible();
        return true;
    });
    clickRun();
    EXPECT_TRUE(visibleRightAfterClose);
    EXPECT_EQ(writes().back(), (Write{30, 0}));
    EXPECT_FALSE(cycleWindow().isVisible());
    EXPECT_TRUE(panel().isVisible());
    // With no run, closing is STOP AND EXIT: the window goes, its settings stay.
    QTest::mouseClick(panel().button("Command7"), Qt::LeftButton);
    cycleWindow().textBox("Text2")->setText("4");
    cycleWindow().close();
    EXPECT_FALSE(cycleWindow().isVisible());
    QTest::mouseClick(panel().button("Command7"), Qt::LeftButton);
    EXPECT_EQ(cycleWindow().textBox("Text2")->text(), "4");
}

TEST_F(CycleWindowRun, ExitDuringARunEndsWithTheResetWriteAndNothingAfter)
{
    turnDriveOn();
    openCycleWindow();
    sim->clearTrace();
    every(20, [&] {
        if (writes().size() < 6)
            return false;
        QTest::mouseClick(panel().button("Command3"), Qt::LeftButton);
        return true;
    });
    clickRun();
    pause(300);
    const auto bytes = sim::programBytes(sim->trace());
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 207);
    EXPECT_EQ(bytes.back(), ResetCode);
    EXPECT_EQ(programEnded, 1);
    EXPECT_FALSE(panel().isVisible());
    EXPECT_FALSE(cycleWindow().isVisible());
    expectCleanTrace();
}
