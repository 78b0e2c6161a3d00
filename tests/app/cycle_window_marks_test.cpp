// What the cycle window shows of a run beyond its captions: which phase runs and for
// how long yet, RUN greyed, and times it cannot time refused, in the drive's time.
// (A lost line: real_clock_test.cpp.)
#include "virtual_program_fixture.h"

#include <QLabel>
#include <QPaintEvent>
#include <QScreen>

using namespace kestra;
using namespace kestra::test;

namespace {

using CycleWindowMarks = VirtualProgramFixture;

// A phase time beyond the phase timer is refused at RUN: nothing is sent and the
// status label names the time.
class TooLongTime : public VirtualProgramFixture, public ::testing::WithParamInterface<std::pair<int, const char*>> {};

TEST_P(TooLongTime, IsRefusedAtRunWithNothingSent)
{
    const auto [phase, text] = GetParam();
    turnDriveOn();
    openCycleWindow();
    cycleWindow().textBox(("Text" + std::to_string(phase)).c_str())->setText(text);
    sim->clearTrace();
    clickRun();
    EXPECT_TRUE(sim::programBytes(sim->trace()).empty());
    QLabel* status = cycleWindow().label("Label1");
    EXPECT_EQ(status->text(), QStringLiteral("t%1 TOO LONG !").arg(phase));
    EXPECT_TRUE(status->toolTip().contains("32.767")) << status->toolTip().toStdString();
    EXPECT_TRUE(cycleWindow().isVisible());
    EXPECT_TRUE(cycleWindow().button("Command1")->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(CycleWindow, TooLongTime,
                         ::testing::Values(std::pair{1, "40"}, std::pair{2, "32.768"}, std::pair{3, "1e9"},
                                           std::pair{4, "33"}));

TEST_F(CycleWindowMarks, TheRunningPhaseIsMarkedWithItsTimeLeftAndRunIsGreyed)
{
    turnDriveOn();
    openCycleWindow("2");
    QSet<int> marked;
    QString firstTimedTip, laterTip;
    std::int64_t firstTimedAt = 0;
    bool runGreyed = true;
    every(20, [&] {
        const int phase = cycleWindow().markedPhase();
        marked << phase;
        runGreyed = runGreyed && !cycleWindow().button("Command1")->isEnabled();
        const QString tip = cycleWindow().phaseTip();
        if (phase == 2 && tip.contains("s left") && firstTimedTip.isEmpty()) {
            firstTimedTip = tip;
            firstTimedAt = nowMs();
        }
        // One second of the drive's time into the phase's time.
        if (firstTimedTip.isEmpty() || nowMs() < firstTimedAt + 1000)
            return false;
        laterTip = tip;
        clickStop();
        return true;
    });
    clickRun();
    EXPECT_TRUE(runGreyed) << "RUN was clickable during the run";
    EXPECT_TRUE(marked.contains(1));
    EXPECT_TRUE(marked.contains(2));
    // "Phase 2 running: 1.8 s left.": looked at every 20 ms, the phase's 2 s
    // show whole at first, and one second later one second less.
    const auto secondsLeft = [](const QString& tip) {
        bool number = false;
        const double seconds = tip.section(": ", 1).section(' ', 0, 0).toDouble(&number);
        EXPECT_TRUE(number) << tip.toStdString();
        return seconds;
    };
    EXPECT_EQ(secondsLeft(firstTimedTip), 2.0) << firstTimedTip.toStdString();
    EXPECT_EQ(secondsLeft(laterTip), 1.0) << laterTip.toStdString();
    EXPECT_EQ(cycleWindow().markedPhase(), 0);
    EXPECT_TRUE(cycleWindow().button("Command1")->isEnabled());
}

} // namespace

namespace {

// The regions the window itself is asked to paint.
class PaintedRegion : public QObject {
public:
    explicit PaintedRegion(QWidget* window) { window->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return false;
    }
};

void paintPending()
{
    QCoreApplication::processEvents();
    QTest::qWait(30);
    QCoreApplication::processEvents();
}

} // namespace

// A phase marked anew repaints the two phases' marks alone, not the drawing inside
// them, and the window then looks as painted whole; the time left, which only its
// tip shows, repaints nothing.
TEST_F(CycleWindowMarks, MarkingAPhaseRepaintsOnlyTheMarksThatChange)
{
    turnDriveOn();
    openCycleWindow();
    cycle::CycleWindow& window = cycleWindow();
    window.showPhase(2, std::nullopt);
    paintPending();
    PaintedRegion region(&window);
    window.showPhase(2, program->session()->line().clock().now() + std::chrono::seconds(2));
    paintPending();
    EXPECT_TRUE(region.painted.isEmpty()) << "the time left repainted the window";
    EXPECT_TRUE(window.phaseTip().contains("s left"));

    window.showPhase(3, std::nullopt);
    paintPending();
    const QRect marks = (window.phaseArea(2) | window.phaseArea(3)).adjusted(0, 0, 0, 3);
    EXPECT_FALSE(region.painted.isEmpty());
    EXPECT_TRUE(region.painted.subtracted(QRegion(marks)).isEmpty()) << "more than the two marks repainted";
    EXPECT_FALSE(region.painted.contains(window.phaseArea(2).center())) << "phase 2's drawing repainted";
    EXPECT_FALSE(region.painted.contains(window.phaseArea(3).center())) << "phase 3's drawing repainted";
    // What the screen shows of the phases after the marks' repaint, against the
    // window painted whole.
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage whole = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), whole.size());
    EXPECT_TRUE(shown.copy(marks) == whole.copy(marks)) << "a mark's pixels were left or not drawn";
    window.showPhase(0, std::nullopt);
}
