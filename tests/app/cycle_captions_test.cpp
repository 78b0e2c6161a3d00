// What the cycle window says about a run, and for how long: a refused RUN,
// a drive that is off, and readouts that got no answer. No tooltip outlives
// the caption or text it explains.
#include "virtual_program_fixture.h"

#include <QLabel>

using namespace kestra;
using namespace kestra::test;

using CycleCaptions = VirtualProgramFixture;

TEST_F(CycleCaptions, RunWithTheDriveOffSaysSoAndTheNextRunStartsAfresh)
{
    openCycleWindow();
    sim->clearTrace();
    clickRun();
    QLabel* status = cycleWindow().label("Label1");
    EXPECT_EQ(status->text(), "DRIVE OFF !");
    EXPECT_FALSE(status->toolTip().isEmpty());
    EXPECT_FALSE(cycleWindow().isVisible());
    // The operator opens the window again and reads why; turns the drive on.
    QTest::mouseClick(panel().button("Command7"), Qt::LeftButton);
    EXPECT_EQ(status->text(), "DRIVE OFF !");
    turnDriveOn();
    QString captionDuringRun = "-", tooltipDuringRun = "-";
    every(20, [&] {
        if (writes().size() < 6) // into phase 2: armed
            return false;
        captionDuringRun = status->text();
        tooltipDuringRun = status->toolTip();
        clickStop();
        return true;
    });
    clickRun();
    EXPECT_EQ(captionDuringRun, "RUN CYCLE");
    EXPECT_TRUE(tooltipDuringRun.isEmpty());
    EXPECT_EQ(status->text(), "RUN CYCLE");
    EXPECT_TRUE(status->toolTip().isEmpty());
    expectCleanTrace();
}

TEST_F(CycleCaptions, ARefusedRunsTooltipGoesWithItsCaptionAfterItsTime)
{
    turnDriveOn();
    openCycleWindow("0.3");
    QLabel* status = cycleWindow().label("Label1");
    QString refusedTooltip, tooltipAfter = "-", captionAfter, captionJustBefore;
    std::int64_t refusedAt = -1, restoredAt = -1;
    // RUN is greyed during a run; a click made before it was, and held for the line,
    // arrives as this call does.
    at(800, [&] {
        cycleWindow().Run();
        refusedAt = nowMs();
        refusedTooltip = status->toolTip();
        at(cycle::CycleWindow::RefusalShownMs - 10, [&] { captionJustBefore = status->text(); });
    });
    every(20, [&] {
        if (refusedAt < 0 || status->text() == cycle::CycleWindow::RefusedCaption)
            return false;
        restoredAt = nowMs();
        captionAfter = status->text();
        tooltipAfter = status->toolTip();
        clickStop();
        return true;
    });
    clickRun();
    EXPECT_FALSE(refusedTooltip.isEmpty());
    EXPECT_EQ(captionJustBefore, cycle::CycleWindow::RefusedCaption) << "the refusal went before its time";
    ASSERT_GE(restoredAt, 0) << "the caption never came back";
    // Never short of its time; back soon after it: the timer ticks at the first
    // move of the drive's clock past its time, and the caption is looked at every 20 ms.
    EXPECT_GE(restoredAt - refusedAt, cycle::CycleWindow::RefusalShownMs);
    EXPECT_LE(restoredAt - refusedAt, cycle::CycleWindow::RefusalShownMs + 100);
    EXPECT_EQ(captionAfter, "RUN CYCLE");
    EXPECT_TRUE(tooltipAfter.isEmpty()) << tooltipAfter.toStdString();
}

TEST_F(CycleCaptions, ReadoutsOfASilentDriveSayNoAnswerOnThePanel)
{
    turnDriveOn();
    openCycleWindow("1");
    QSet<QString> currents, temperatures;
    QString tooltipUnderSilence, tooltipAfter = "-";
    bool silenced = false, answered = false;
    every(10, [&] {
        const QString current = panel().textBox("Text4")->text();
        currents << current;
        temperatures << panel().textBox("Text5")->text();
        if (!silenced && writes().size() >= 3) { // phase 1: its ramp-down at rest is soon over
            silenced = true;
            at(150, [&] {
                line->bringDriveToNow();
                sim->setSilent(true);
            });
            at(550, [&] {
                line->bringDriveToNow();
                sim->setSilent(false);
                answered = true;
            });
        }
        if (current == "NO ANSWER" && tooltipUnderSilence.isEmpty())
            tooltipUnderSilence = panel().textBox("Text4")->toolTip();
        if (answered && current.endsWith("  [mA]")) {
            tooltipAfter = panel().textBox("Text4")->toolTip();
            clickStop();
            return true;
        }
        return false;
    });
    clickRun();
    EXPECT_TRUE(currents.contains("NO ANSWER"));
    EXPECT_TRUE(temperatures.contains("NO ANSWER"));
    EXPECT_FALSE(currents.contains("4473  [mA]"));
    EXPECT_FALSE(tooltipUnderSilence.isEmpty());
    EXPECT_TRUE(tooltipAfter.isEmpty());
}
