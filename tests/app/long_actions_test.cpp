// A long action (RUN, GO CYCLE) clicked while a panel action runs starts once
// that action has ended: REFRESH SCREEN interrupted by RUN takes its own three
// reads and no more, and the run starts after it, not inside it.
#include "virtual_program_fixture.h"

#include "drive/register_map.h"

using namespace kestra;
using namespace kestra::test;

namespace {

using Bytes = std::vector<std::uint8_t>;

// REFRESH SCREEN's reads: the status, the current and the temperature.
const Bytes RefreshReads = {static_cast<std::uint8_t>(Register::Status),
                            static_cast<std::uint8_t>(Register::DcLinkCurrent),
                            static_cast<std::uint8_t>(Register::HeatsinkTemperature)};

class LongActions : public VirtualProgramFixture {
protected:
    Bytes sent() const { return sim::programBytes(sim->trace()); }

    // Clicks REFRESH SCREEN with `interrupt` clicked 5 ms of the drive's time into it, and
    // returns what the line had carried when REFRESH returned.
    Bytes refreshInterruptedBy(const std::function<void()>& interrupt)
    {
        sim->clearTrace();
        at(5, interrupt);
        QTest::mouseClick(panel().button("Command2"), Qt::LeftButton);
        return sent();
    }
};

TEST_F(LongActions, RefreshInterruptedByRunFinishesWithinItsOwnReadsAndTheRunStartsAfterIt)
{
    turnDriveOn();
    openCycleWindow();
    Bytes sentWhenRunStarted;
    bool runStarted = false;
    QObject::connect(&cycleWindow(), &cycle::CycleWindow::actionStarted, &cycleWindow(), [&](const QString& control) {
        if (control == "Command1" && !runStarted) {
            runStarted = true;
            sentWhenRunStarted = sent();
        }
    });
    // Once the run is under way, the operator stops it.
    every(20, [&] {
        if (sent().size() < RefreshReads.size() + 4)
            return false;
        clickStop();
        return true;
    });
    const Bytes duringRefresh = refreshInterruptedBy([this] { clickRun(); });
    EXPECT_EQ(duringRefresh, RefreshReads) << "REFRESH carried only its own reads";
    EXPECT_FALSE(runStarted) << "the run started inside REFRESH";
    ASSERT_TRUE(settle([&] { return runStarted; })) << "the run never started";
    EXPECT_EQ(sentWhenRunStarted, RefreshReads) << "the run started after REFRESH, from the top";
    ASSERT_TRUE(settle([&] { return !cycleWindow().sequencer().runInProgress(); }));
    EXPECT_GT(sent().size(), RefreshReads.size()) << "the run went to the line";
    expectCleanTrace();
}

TEST_F(LongActions, GoCycleDuringRefreshShowsTheCycleWindowOnceRefreshHasEnded)
{
    openCycleWindow();
    clickStop(); // hidden again, no run
    ASSERT_FALSE(cycleWindow().isVisible());
    Bytes sentWhenShown;
    QObject::connect(&panel(), &windows::PanelWindow::actionStarted, &panel(), [&](const QString& control) {
        if (control == "Command7")
            sentWhenShown = sent();
    });
    const Bytes duringRefresh =
        refreshInterruptedBy([this] { QTest::mouseClick(panel().button("Command7"), Qt::LeftButton); });
    EXPECT_EQ(duringRefresh, RefreshReads);
    ASSERT_TRUE(settle([&] { return cycleWindow().isVisible(); }));
    EXPECT_EQ(sentWhenShown, RefreshReads) << "GO CYCLE waited for REFRESH to end";
    expectCleanTrace();
}

// Short clicks still run between a REFRESH's exchanges: RD clicked during
// it reads before REFRESH's next read, so REFRESH takes its own reads and RD's.
TEST_F(LongActions, AShortClickDuringRefreshStillRunsBetweenItsReads)
{
    panel().textBox("Text1")->setText("40");
    const Bytes duringRefresh =
        refreshInterruptedBy([this] { QTest::mouseClick(panel().button("Command4"), Qt::LeftButton); });
    ASSERT_EQ(duringRefresh.size(), RefreshReads.size() + 1);
    EXPECT_EQ(duringRefresh.front(), RefreshReads.front());
    EXPECT_EQ(duringRefresh[1], 40) << "RD ran between REFRESH's first and second reads";
    EXPECT_EQ(Bytes(duringRefresh.begin() + 2, duringRefresh.end()),
              Bytes(RefreshReads.begin() + 1, RefreshReads.end()));
    expectCleanTrace();
}

} // namespace
