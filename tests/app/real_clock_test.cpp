// The cycle window on the whole program as the operator starts it, on the
// real clock: COM1 chosen in the port selection window and opened on the
// drive simulator behind a pseudo-terminal. What runs in the drive's time
// (cycle_window_test.cpp and the others on VirtualProgramFixture) cannot show:
// - the port choice opening the session, the run's exchanges on a real port,
//   and its phases timed by the window's own precise Qt timer (one whole run);
// - a lost line, which only a real port reports;
// - the refusal caption timed by the window's own timer on the real clock.
#include "program_fixture.h"
#include "whole_cycle_run.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QSet>

#include <algorithm>

using namespace kestra;
using namespace kestra::test;

namespace {

using CycleWindowOnARealPort = WholeCycleRun<ProgramFixture>;

TEST_F(CycleWindowOnARealPort, RunWithTheDriveOnWritesWholeCyclesAndThePanelFollowsTheReadings)
{
    turnDriveOn();
    openCycleWindow();
    runWholeCyclesAndCheckThePanel();
    expectCleanTrace();
}

// The line lost, then GO CYCLE: the cycle window does not cover the message about the
// line, and RUN keeps the window open saying the line is lost.
TEST_F(CycleWindowOnARealPort, OnALostLineTheMessageStaysSeenAndRunSaysLineLost)
{
    turnDriveOn();
    sim->dropLine();
    for (int waited = 0; waited < 3000 && !panel().MSComm1().lineLost(); waited += 20)
        QTest::qWait(20);
    ASSERT_TRUE(panel().MSComm1().lineLost());
    auto* message = panel().findChild<QMessageBox*>("LineLost");
    ASSERT_NE(message, nullptr);
    ASSERT_TRUE(message->isVisible());
    openCycleWindow();
    QTest::qWait(50);
    const bool covered = message->frameGeometry().intersects(cycleWindow().frameGeometry()) &&
                         !message->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(covered);
    EXPECT_FALSE(message->frameGeometry().intersects(panel().frameGeometry()));

    clickRun();
    QTest::qWait(300);
    EXPECT_TRUE(cycleWindow().isVisible());
    EXPECT_EQ(cycleWindow().label("Label1")->text(), "LINE LOST !");
    EXPECT_TRUE(message->isVisible());
}

// The refusal's end on the window's own timer; in the drive's time, with a
// refused click during a run: cycle_captions_test.cpp.
TEST_F(CycleWindowOnARealPort, TheRefusalCaptionOnTheWindowsOwnTimerGoesAfterItsTime)
{
    openCycleWindow();
    QLabel* status = cycleWindow().label("Label1");
    const QString before = status->text();
    QElapsedTimer shown;
    shown.start();
    cycleWindow().showRunRefused();
    ASSERT_EQ(status->text(), cycle::CycleWindow::RefusedCaption);
    ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() != cycle::CycleWindow::RefusedCaption; },
                                4 * cycle::CycleWindow::RefusalShownMs))
        << "the caption never came back";
    EXPECT_GE(shown.elapsed(), cycle::CycleWindow::RefusalShownMs); // a precise timer never fires early
    EXPECT_EQ(status->text(), before);
    EXPECT_TRUE(status->toolTip().isEmpty());
}

} // namespace
