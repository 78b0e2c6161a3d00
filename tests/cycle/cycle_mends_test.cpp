// Runs that would hang, run on unseen or misbehave without the sequencer's
// own bounds: unreachable speeds, a drive that never rests, stops before the
// run is armed, a second RUN, a lost line, numbers no byte carries, the end.
// All on a virtual line, the waits for a bound included, but the end of the
// program: the waits it abandons are on the real clock.
#include "cycle_fixture.h"

namespace kestra::cycle::test {
namespace {

using Writes = std::vector<Write>;

bool anyRead(const std::vector<LineOp>& ops, int address)
{
    return findOp(ops, 0, [=](const LineOp& op) { return isRead(op, address); }) < ops.size();
}

constexpr std::int64_t RampLimitUs = 1500'000; // TestLimits

TEST_F(VirtualCycleFixture, SpeedAbove100WaitsForThe100HzItCommandedAndTheStopIsSeenPromptly)
{
    turnDriveOn();
    view.speeds[2] = "150"; // register 11 takes 100, which reads 16
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t speed = findWrite(ops, 11, 100);
    ASSERT_LT(speed, ops.size());
    const auto ramp = rampAfter(speed);
    ASSERT_GE(pollCount(ramp), 1);
    EXPECT_GE(ramp.back().reading(), 15) << "the wait ends at the commanded speed";
    EXPECT_LT(ramp.back().us - ops[speed].us, RampLimitUs - 200'000) << "not at the wait's bound";
    EXPECT_EQ(view.timeReads[2], 1) << "the phase's timed wait started";
    const Writes tail = {{11, 100}, {11, 0}, {30, 0}};
    const auto writes = writesOf(ops);
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), writes.rbegin()));
}

TEST_F(VirtualCycleFixture, SilentDriveEndsItsRampWait)
{
    turnDriveOn();
    view.onDirection = [this](int phase) {
        if (phase == 2)
            sim->setSilent(true);
    };
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2) {
            sim->setSilent(false);
            clickStopSoon();
        }
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t speed = findWrite(ops, 11, 50);
    ASSERT_LT(speed, ops.size());
    const auto ramp = rampAfter(speed);
    ASSERT_GE(pollCount(ramp), 1);
    for (const auto& op : ramp)
        EXPECT_EQ(op.reading(), -1);
    // The wait is given its whole bound, and ends with the first poll that finds it over.
    EXPECT_GE(ramp.back().us - ops[speed].us, RampLimitUs - 20'000);
    EXPECT_LT(ramp.back().us - ops[speed].us, RampLimitUs + SilentPollUs) << "the wait goes on past its bound";
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 50}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
}

TEST_F(VirtualCycleFixture, DriveThatNeverRestsKeepsItsDirection)
{
    sim->setRegister(0, 5); // held: the rest check never reads 0
    sim->setRegister(1, 5);
    EXPECT_EQ(run(), RunResult::NotAtRest);
    // No direction write follows the stop's (11, 0).
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {11, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    const std::size_t stop = findWrite(ops, 11, 0, findWrite(ops, 11, 0, findWrite(ops, 11, 0) + 1) + 1);
    ASSERT_LT(stop + 1, ops.size());
    for (std::size_t i = stop + 1; i < ops.size(); ++i) {
        EXPECT_TRUE(isRead(ops[i], 0));
        EXPECT_EQ(ops[i].reading(), 5);
        // Seven 20 ms waits, then the read's own 20 ms, before the next poll.
        if (i > stop + 1) {
            EXPECT_GE(ops[i].us - ops[i - 1].us, 160'000);
        }
    }
    EXPECT_GE(ops.back().us - ops[stop].us, 1500'000 - 200'000) << "the rest check is given its time";
    EXPECT_LT(ops.back().us - ops[stop].us, 1500'000 + 200'000) << "the rest check goes on past its bound";
    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
    EXPECT_EQ(view.statusCaptions, QStringList({"WAIT !!!", "NOT AT REST !"}));
    EXPECT_EQ(view.panelReturns, 1);
    EXPECT_FALSE(timer->started());

    // The next run starts with the status label back at its own caption
    // (and, the drive being off, ends saying so).
    sim->releaseRegister(-1);
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(view.statusCaptions.mid(2), QStringList({"RUN CYCLE", "WAIT !!!", "DRIVE OFF !"}));
}

struct EarlyStop {
    const char* when;
    bool duringZeroRamp; // else during the settle
};

class StopBeforeArmed : public VirtualCycleFixture, public ::testing::WithParamInterface<EarlyStop> {};

TEST_P(StopBeforeArmed, EndsTheRunWithTheStopSequence)
{
    turnDriveOn();
    sim->setRegister(11, 40); // already turning: the start-up zero has a ramp to wait for
    pass(std::chrono::milliseconds(400));
    bool clicked = false;
    auto clickOnce = [&] {
        if (!clicked) {
            clicked = true;
            clickStopSoon();
        }
    };
    if (GetParam().duringZeroRamp)
        view.onFrequency = clickOnce;
    else
        view.onTemperature = clickOnce;

    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_FALSE(anyRead(ops, 2)) << "the stop is seen before the status step";
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    // The start-up's ramp-down ran to its end before the stop was acted on.
    const std::size_t stop = findWrite(ops, 11, 0, findWrite(ops, 11, 0) + 1);
    ASSERT_LT(stop, ops.size());
    const auto lastPoll =
        std::find_if(ops.rend() - static_cast<long>(stop), ops.rend(), [](const LineOp& op) { return isRead(op, 12); });
    ASSERT_NE(lastPoll, ops.rend());
    EXPECT_LE(lastPoll->reading(), 1);
    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
    EXPECT_EQ(view.statusCaptions, QStringList({"WAIT !!!", "RUN CYCLE"}));
    EXPECT_EQ(view.panelReturns, 1) << "the window stays until the run hands back the panel";
    EXPECT_EQ(seq->Go_On_Now, False);
}

INSTANTIATE_TEST_SUITE_P(Moments, StopBeforeArmed,
                         ::testing::Values(EarlyStop{"zero ramp", true}, EarlyStop{"settle", false}),
                         [](const auto& info) {
                             return info.param.duringZeroRamp ? "DuringZeroRamp" : "DuringSettle";
                         });

TEST_F(VirtualCycleFixture, StopWithNoRunLeavesTheWindow)
{
    seq->Cycle_Time = True;
    timer->setInterval(1000);
    timer->start();
    sim->clearTrace();
    seq->StopAndExit();
    EXPECT_EQ(view.panelReturns, 1);
    EXPECT_EQ(seq->Cycle_Time, False);
    EXPECT_FALSE(timer->started());
    pass(std::chrono::milliseconds(60));
    EXPECT_TRUE(sim::programBytes(sim->trace()).empty()) << "nothing is sent";
}

TEST_F(VirtualCycleFixture, SecondRunIsRefusedAndTheFirstGoesOn)
{
    turnDriveOn();
    RunResult nested = RunResult::Completed;
    bool nestedCalled = false;
    view.onPhaseTime = [&](int phase, int) {
        if (phase == 1)
            QTimer::singleShot(0, [&] {
                nestedCalled = true;
                nested = seq->RunCycles();
            });
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    ASSERT_TRUE(nestedCalled);
    EXPECT_EQ(nested, RunResult::Refused);
    EXPECT_EQ(view.refusals, 1);
    const Writes expected = {{20, 3}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 50}, {11, 0}, {30, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    EXPECT_EQ(view.panelReturns, 1);
    EXPECT_EQ(view.stopCaptions, QStringList({"WAIT !!!!", "STOP AND EXIT"}));
}

TEST_F(VirtualCycleFixture, LostLineEndsTheRunAtOnce)
{
    turnDriveOn();
    view.times[2] = "30"; // the run would hold this phase for 30 s
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            later(std::chrono::milliseconds(100), [this] { sim->dropLine(); });
    };
    EXPECT_EQ(run(), RunResult::LineLost);
    EXPECT_EQ(view.statusCaptions.back(), "LINE LOST !");
    EXPECT_EQ(view.stopCaptions.back(), "STOP AND EXIT");
    EXPECT_EQ(view.panelReturns, 0) << "the window stays, saying why the run ended";
    EXPECT_EQ(seq->Go_On_Now, False);
    EXPECT_FALSE(timer->started());
    EXPECT_FALSE(seq->runInProgress());
    EXPECT_FALSE(line->usable());
}

TEST_F(VirtualCycleFixture, NumbersNoByteCarriesAreClamped)
{
    turnDriveOn();
    view.speeds[2] = "-20"; // no value byte below 0: sent as 0, target -3, no poll
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t dir = findWrite(ops, 30, 1);
    ASSERT_LT(dir + 1, ops.size());
    EXPECT_TRUE(isWrite(ops[dir + 1], 11, 0));
    EXPECT_EQ(pollCount(rampAfter(dir + 1)), 0);
}

// A phase time edited in during the run beyond what the timer can time stops the run
// as STOP AND EXIT would, when that phase comes; the window stays and says which time.
TEST_F(VirtualCycleFixture, APhaseTimeTooLongForTheTimerStopsTheRunAndSaysSo)
{
    turnDriveOn();
    view.onPhaseTime = [this](int phase, int nth) {
        if (phase == 1 && nth == 1)
            view.times[2] = "40"; // 40000 ms is beyond an Integer interval
    };
    EXPECT_EQ(run(), RunResult::TimeTooLong);
    EXPECT_EQ(view.statusCaptions.back(), "t2 TOO LONG !");
    EXPECT_EQ(view.stopCaptions.back(), "STOP AND EXIT");
    EXPECT_EQ(view.panelReturns, 0);
    // Phase 2 reached its speed and was never timed: the stop sequence came next.
    const std::size_t speed = findWrite(ops, 11, 50);
    ASSERT_LT(speed, ops.size());
    ASSERT_FALSE(ops.empty());
    EXPECT_TRUE(isWrite(ops.back(), 30, 0));
    for (std::size_t i = speed; i < ops.size(); ++i)
        EXPECT_FALSE(isWrite(ops[i], 20, 3)) << "phase 3 began: phase 2 was timed after all";
    EXPECT_FALSE(timer->started());
    EXPECT_FALSE(seq->runInProgress());
}

// On the real clock with the window's precise phase timer: phase 1 timed by
// it, and the end of the program abandoning a wait on the real clock, which
// would otherwise hold the run for 30 s.
TEST_F(CycleFixture, ProgramEndingLeavesTheRunWithoutAWord)
{
    turnDriveOn();
    std::int64_t endedAt = 0;
    view.onPhaseTime = [&](int phase, int) {
        if (phase == 2)
            QTimer::singleShot(50, [&] {
                endedAt = sim::monotonicMicroseconds();
                view.sealed = true;
                line->end();
            });
    };
    view.times[2] = "30";
    EXPECT_EQ(run(), RunResult::ProgramEnded);
    ASSERT_NE(endedAt, 0);
    // Phase 1's 100 ms ran on the precise timer, from the end of its ramp-down to phase 2's first write.
    const auto rampDown = rampAfter(findWrite(ops, 11, 0, findWrite(ops, 11, 0) + 1));
    const std::size_t phase2 = findWrite(ops, 20, 15);
    ASSERT_FALSE(rampDown.empty());
    ASSERT_LT(phase2, ops.size());
    EXPECT_GE(ops[phase2].us - rampDown.back().us, 100'000);
    EXPECT_EQ(view.callsAfterSeal, 0) << "the windows are not touched";
    for (const auto& e : sim->trace()) {
        if (e.fromProgram) {
            EXPECT_LT(e.us, endedAt) << "byte " << int(e.byte) << " after the end";
        }
    }
}

} // namespace
} // namespace kestra::cycle::test
