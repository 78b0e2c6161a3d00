// The cycle window on a virtual line: its phases are timed on the drive's
// clock, and the time left that the running phase's tip tells counts down on
// that clock too, the one the run waits on.
#include "fault_fixture.h"

#include <memory>
#include <optional>
#include <vector>

using namespace kestra;
using namespace kestra::reliability;

namespace {

using CycleWindowInDriveTime = VirtualFaultTest;

struct TipSeen {
    std::int64_t atMs;
    double secondsLeft;
};

// "Phase 2 running: 1.8 s left." gives 1.8.
std::optional<double> secondsLeft(const QString& tip)
{
    if (!tip.contains("s left"))
        return std::nullopt;
    bool number = false;
    const double seconds = tip.section(": ", 1).section(' ', 0, 0).toDouble(&number);
    return number ? std::optional(seconds) : std::nullopt;
}

TEST_F(CycleWindowInDriveTime, ThePhasesTimeLeftCountsDownOnTheDrivesClock)
{
    QTest::mouseClick(panel->button("Command1"), Qt::LeftButton); // the drive on
    cycleWindow->textBox("Text2")->setText("5");
    cycleWindow->show();
    constexpr std::int64_t LookAgainAfterMs = 2000;
    // Looked at every time the drive's time moves; the hook outlives the test's body.
    const auto looks = std::make_shared<std::vector<TipSeen>>();
    time->onEveryMove([this, looks] {
        auto& seen = *looks;
        if (!cycleWindow || !cycleWindow->sequencer().runInProgress() || cycleWindow->markedPhase() != 2 ||
            seen.size() == 2)
            return;
        const auto left = secondsLeft(cycleWindow->phaseTip());
        if (!left || (seen.size() == 1 && nowMs() < seen[0].atMs + LookAgainAfterMs))
            return;
        seen.push_back({nowMs(), *left});
        if (seen.size() == 2)
            QTest::mouseClick(cycleWindow->button("Command2"), Qt::LeftButton);
    });
    runCycle();
    const auto& seen = *looks;

    ASSERT_EQ(runResult, cycle::RunResult::Completed);
    ASSERT_EQ(seen.size(), 2u) << "phase 2 was not timed for two seconds";
    // Seen as its time began, the phase has its whole time (the tip rounds to a tenth).
    EXPECT_LE(seen[0].secondsLeft, 5.0);
    EXPECT_GE(seen[0].secondsLeft, 4.9);
    // Later the time left is less by what has passed on the drive's clock.
    const double passed = static_cast<double>(seen[1].atMs - seen[0].atMs) / 1000.0;
    EXPECT_GE(passed, LookAgainAfterMs / 1000.0);
    EXPECT_NEAR(seen[0].secondsLeft - seen[1].secondsLeft, passed, 0.1);
    EXPECT_EQ(lineViolations(), "");
}

} // namespace
