// Whole runs against the simulated drive on a virtual line: the order of
// writes, the ramp waits, the timed waits, stopping, and settings read at the
// moment of use.
#include "cycle_fixture.h"

namespace kestra::cycle::test {
namespace {

using Writes = std::vector<Write>;

TEST_F(VirtualCycleFixture, OneCycleWritesInOrderAndStopsInTheSecond)
{
    turnDriveOn();
    view.deceleration = 12;
    view.onPhaseTime = [this](int phase, int nth) {
        if (phase == 1 && nth == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);

    const Writes expected = {
        {20, 12}, {11, 0},           // start-up
        {11, 0},                     // phase 1
        {20, 15}, {30, 1}, {11, 50}, // phase 2, "CCW"
        {20, 12}, {11, 0},           // phase 3
        {20, 15}, {30, 0}, {11, 45}, // phase 4, "CW"
        {20, 12}, {11, 0},           // cycle end
        {11, 0},                     // phase 1 again
        {11, 0},  {30, 0},           // stop sequence
    };
    EXPECT_EQ(writesOf(ops), expected);

    // The start-up polls register 12 until it reads 1 or less, settles, then
    // reads the status once, before phase 1 writes.
    const std::size_t startZero = findWrite(ops, 11, 0);
    const std::size_t status = findOp(ops, 0, [](const LineOp& op) { return isRead(op, 2); });
    const std::size_t phase1 = findWrite(ops, 11, 0, startZero + 1);
    ASSERT_LT(status, phase1);
    ASSERT_TRUE(isRead(ops[startZero + 1], 12));
    const std::size_t firstSettleRead = findOp(ops, startZero, [](const LineOp& op) { return isRead(op, 16); });
    EXPECT_LE(ops[firstSettleRead - 1].reading(), 1);
    // The settle's timer starts at most one paced byte before its first read.
    const std::int64_t settleUs = std::chrono::microseconds(TestLimits.settle).count();
    EXPECT_GE(ops[status].us - ops[firstSettleRead].us, settleUs - 20'000) << "the settle lasts its time";
    EXPECT_EQ(findOp(ops, status + 1, [](const LineOp& op) { return isRead(op, 2); }), ops.size());

    // Speed reached within one count of the target before the phase is timed:
    // 50 Hz is 8 counts, 45 Hz is 7.
    struct Ramp {
        int speed;
        int lowestLastReading;
    };
    for (const Ramp r : {Ramp{50, 7}, Ramp{45, 6}}) {
        const std::size_t w = findWrite(ops, 11, r.speed);
        const auto ramp = rampAfter(w);
        ASSERT_FALSE(ramp.empty());
        EXPECT_EQ(ramp.size() % 2, 0u) << "every poll reads register 12 twice";
        EXPECT_GE(pollCount(ramp), 1);
        EXPECT_GE(ramp.back().reading(), r.lowestLastReading) << r.speed << " Hz";
        // The phase lasts its 100 ms from the end of the ramp to the next write.
        const std::size_t next = findOp(ops, w + 1, [](const LineOp& op) { return op.write; });
        EXPECT_GE(ops[next].us - ramp.back().us, 100'000);
    }

    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
    EXPECT_EQ(view.statusCaptions, QStringList({"WAIT !!!", "RUN CYCLE"}));
    EXPECT_EQ(view.panelReturns, 1);
    EXPECT_EQ(seq->Go_On_Now, False);
    EXPECT_FALSE(timer->started());
    ASSERT_FALSE(view.currents.isEmpty());
    EXPECT_TRUE(view.currents.back().endsWith("  [mA]"));
    EXPECT_FALSE(view.temperatures.isEmpty());
    EXPECT_FALSE(view.frequencies.isEmpty());
}

// The window is told the run is on, which phase runs and, once its speed is reached,
// that its time is running; then that the run is over.
TEST_F(VirtualCycleFixture, TheRunningPhaseAndTheRunInProgressAreShown)
{
    turnDriveOn();
    view.onPhaseTime = [this](int phase, int nth) {
        if (phase == 2 && nth == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(view.inProgress, (QList<bool>{true, false}));
    // Each phase first reaching its speed (untimed), then timed; 0 once the stop begins.
    const QList<int> cycle = {1, 1, 2, 2, 3, 3, 4, 4};
    ASSERT_GE(view.phases.size(), cycle.size() + 2);
    EXPECT_EQ(view.phases.mid(0, cycle.size()), cycle);
    for (qsizetype i = 0; i < cycle.size(); ++i)
        EXPECT_EQ(view.timedPhases[i], i % 2 == 1) << i;
    EXPECT_EQ(view.phases.back(), 0);
}

TEST_F(VirtualCycleFixture, DriveOffCommandsOnlyZeroAndStops)
{
    sim->setRegister(2, 0);
    EXPECT_EQ(run(), RunResult::Completed);
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    const std::size_t status = findOp(ops, 0, [](const LineOp& op) { return isRead(op, 2); });
    ASSERT_LT(status, ops.size());
    EXPECT_EQ(ops[status].reading(), 0);
    // Phase 1 still polls its ramp-down before its timer starts.
    EXPECT_TRUE(isRead(ops[findWrite(ops, 11, 0, status) + 1], 12));
    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
    // The window says why no cycle ran, and the next run starts afresh.
    EXPECT_EQ(view.statusCaptions, QStringList({"WAIT !!!", "DRIVE OFF !"}));
    EXPECT_EQ(view.panelReturns, 1);
    turnDriveOn();
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 1)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(view.statusCaptions.mid(2), QStringList({"RUN CYCLE", "WAIT !!!", "RUN CYCLE"}));
}

TEST_F(VirtualCycleFixture, UnansweredStatusArmsTheRun)
{
    // The drive is off, but its status read goes unanswered: -1 counts as on.
    bool silenced = false;
    timer->setTickHandler([&] {
        if (!silenced) { // the first tick of the run ends the settle
            sim->setSilent(true);
            silenced = true;
        }
        seq->Timer2Tick();
    });
    // Phase 1's ramp-down polls on through the unanswered reads (no answer
    // is no slow-down); the drive answers again from its first poll on.
    view.onFrequency = [&] {
        if (silenced)
            sim->setSilent(false);
    };
    view.speeds[2] = "5"; // target 1: no ramp poll on a drive that cannot turn
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t status = findOp(ops, 0, [](const LineOp& op) { return isRead(op, 2); });
    ASSERT_LT(status, ops.size());
    EXPECT_EQ(ops[status].reading(), -1);
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 5}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
}

TEST_F(VirtualCycleFixture, PhaseTimeTextIsReadAtItsTimedWait)
{
    view.times[1] = "2.5"; // the drive is off: the run stops at the first pass
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(seq->TempNum, 2500);
    view.times[1] = "0.25";
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(seq->TempNum, 250);
}

struct SpeedCase {
    const char* text;
    int written;
    bool polls;
    int lowestLastReading; // when it polls
};

class SpeedTextRun : public VirtualCycleFixture, public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SpeedTextRun, WritesTheCappedSpeedAndWaitsForTheTextsTarget)
{
    const SpeedCase c = GetParam();
    turnDriveOn();
    view.speeds[2] = c.text;
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t dir = findWrite(ops, 30, 1);
    ASSERT_LT(dir + 1, ops.size());
    ASSERT_TRUE(isWrite(ops[dir + 1], 11, c.written)) << "wrote " << ops[dir + 1].value;
    const auto ramp = rampAfter(dir + 1);
    if (!c.polls) {
        EXPECT_EQ(pollCount(ramp), 0);
        return;
    }
    ASSERT_GE(pollCount(ramp), 1);
    EXPECT_GE(ramp.back().reading(), c.lowestLastReading);
}

INSTANTIATE_TEST_SUITE_P(SpeedTexts, SpeedTextRun,
                         ::testing::Values(SpeedCase{"5", 5, false, 0}, SpeedCase{"9.5", 10, true, 1},
                                           SpeedCase{"0", 0, false, 0}, SpeedCase{"20", 20, true, 2}));

TEST_F(VirtualCycleFixture, StopDuringARampLetsTheRampFinish)
{
    turnDriveOn();
    view.acceleration = 5; // 50 Hz takes a good number of polls
    bool inRamp = false, clicked = false;
    view.onDirection = [&](int phase) { inRamp = phase == 2; };
    view.onFrequency = [&] {
        if (inRamp && !clicked) {
            clicked = true;
            clickStopSoon();
        }
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {20, 5}, {30, 1}, {11, 50}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    // The ramp ran to 50 Hz; the timer started and the first pass's dispatch
    // saw the stop, before any readout of the timed wait.
    const std::size_t speed = findWrite(ops, 11, 50);
    const std::size_t stop = findWrite(ops, 11, 0, speed);
    ASSERT_LT(stop, ops.size());
    for (std::size_t i = speed + 1; i < stop; ++i)
        EXPECT_TRUE(isRead(ops[i], 12)) << "op " << i << " reads " << ops[i].address;
    EXPECT_GE(pollCount({ops.begin() + static_cast<long>(speed) + 1, ops.begin() + static_cast<long>(stop)}), 3);
    EXPECT_GE(ops[stop - 1].reading(), 7);
    EXPECT_EQ(view.timeReads[2], 1);
}

TEST_F(VirtualCycleFixture, StopInPhaseTwoSlowsAtTheAccelerationRate)
{
    turnDriveOn();
    view.acceleration = 14;
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            later(std::chrono::milliseconds(150), [this] { seq->StopAndExit(); }); // well inside the 500 ms phase
    };
    view.times[2] = "0.5";
    EXPECT_EQ(run(), RunResult::Completed);
    // No ramp-rate write between the speed-up and the stop's (11, 0).
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {20, 14}, {30, 1}, {11, 50}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
}

TEST_F(VirtualCycleFixture, EditedSettingsApplyAtTheirNextRead)
{
    turnDriveOn();
    view.deceleration = 15;
    view.onPhaseTime = [this](int phase, int nth) {
        if (phase == 2 && nth == 1)
            QTimer::singleShot(0, [this] {
                view.speeds[2] = "20";
                view.directions[2] = "CW";
                view.acceleration = 10;
            });
        if (phase == 2 && nth == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const Writes expected = {
        {20, 15}, {11, 0}, {11, 0},  {20, 15}, {30, 1},  {11, 50}, // the edit comes during this phase's timed wait
        {20, 15}, {11, 0}, {20, 10}, {30, 0},  {11, 45},           // the acceleration counts from its next read
        {20, 15}, {11, 0}, {11, 0},  {20, 10}, {30, 0},  {11, 20}, // speed and direction at the next entry of phase 2
        {11, 0},  {30, 0},
    };
    EXPECT_EQ(writesOf(ops), expected);
    const auto ramp = rampAfter(findWrite(ops, 11, 20));
    ASSERT_GE(pollCount(ramp), 1);
    EXPECT_GE(ramp.back().reading(), 2); // 20 Hz: target 3
}

} // namespace
} // namespace kestra::cycle::test
