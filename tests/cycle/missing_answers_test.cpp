// A drive that does not answer now and then during a run: a missing answer
// is no reading of the motor, so it never ends a slow-down, never counts as
// rest, and the direction is written only after a reported slow-down.
// Also the operator's side of a run: a second STOP AND EXIT once armed, RUN
// with the drive off, direction texts as typed, readouts without an answer.
#include "cycle_fixture.h"

namespace kestra::cycle::test {
namespace {

using Writes = std::vector<Write>;

// Every direction write comes after a reported slow-down (a register-12
// reading of 0 or 1) since the last write of speed 0.
void expectDirectionOnlyAfterASlowDown(const std::vector<LineOp>& ops)
{
    std::size_t lastZero = ops.size();
    bool slowedDown = false;
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const LineOp& op = ops[i];
        if (isWrite(op, 11, 0)) {
            lastZero = i;
            slowedDown = false;
        } else if (isRead(op, 12) && lastZero < ops.size() && op.reading() >= 0 && op.reading() <= 1) {
            slowedDown = true;
        } else if (op.write && op.address == 30 && i + 1 < ops.size()) {
            // The stop sequence's direction 0 follows its own rest check.
            const bool afterRestCheck = i > 0 && isRead(ops[i - 1], 1) && ops[i - 1].reading() == 0;
            EXPECT_TRUE(slowedDown || afterRestCheck) << "direction " << op.value << " written at op " << i;
        }
    }
}

class MissingAnswers : public VirtualCycleFixture {
protected:
    void SetUp() override
    {
        VirtualCycleFixture::SetUp();
        turnDriveOn();
        // Slow-downs of about 0.8 s from 50 Hz: long enough for a missing
        // answer to land inside one, short enough for the test's bound.
        view.deceleration = 5;
    }
};

TEST_F(MissingAnswers, ADriveSilentNowAndThenNeverGetsADirectionChangeWhileItTurns)
{
    view.directions[2] = "ccw ";
    view.directions[4] = " Cw"; // clockwise: every cycle changes direction twice
    view.onPhaseTime = [this](int phase, int nth) {
        // Every third read: the two answered between leave two that agree.
        if (phase == 1 && nth == 1)
            sim->setSilentEveryNth(3);
        if (phase == 4 && nth == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    int unanswered = 0;
    for (const auto& op : ops)
        unanswered += !op.write && op.reading() == -1 ? 1 : 0;
    EXPECT_GT(unanswered, 5) << "the drive did fall silent";
    const Writes directions = [&] {
        Writes w;
        for (const auto& x : writesOf(ops))
            if (x.first == 30)
                w.push_back(x);
        return w;
    }();
    EXPECT_EQ(directions, (Writes{{30, 1}, {30, 0}, {30, 1}, {30, 0}, {30, 0}}));
    expectDirectionOnlyAfterASlowDown(ops);
    EXPECT_EQ(sim->directionChangeWarnings(), 0);
}

TEST_F(MissingAnswers, ASlowDownPollsOnThroughUnansweredReads)
{
    // Silent from phase 2's timed wait until well into phase 3's slow-down.
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            QTimer::singleShot(0, [this] {
                sim->setSilent(true);
                later(std::chrono::milliseconds(1200), [this] { sim->setSilent(false); });
            });
        if (phase == 4)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t speed = findOp(ops, 0, [](const LineOp& op) { return isWrite(op, 11, 50); });
    const std::size_t phase3 = findOp(ops, speed, [](const LineOp& op) { return isWrite(op, 11, 0); });
    ASSERT_LT(phase3, ops.size());
    const std::size_t direction = findOp(ops, phase3, [](const LineOp& op) { return op.write && op.address == 30; });
    ASSERT_LT(direction, ops.size());
    int unanswered = 0;
    for (std::size_t i = phase3; i < direction; ++i)
        unanswered += isRead(ops[i], 12) && ops[i].reading() == -1 ? 1 : 0;
    EXPECT_GE(unanswered, 2) << "polls went unanswered during the slow-down";
    expectDirectionOnlyAfterASlowDown(ops);
    EXPECT_EQ(sim->directionChangeWarnings(), 0);
}

TEST_F(MissingAnswers, ASlowDownNeverReportedEndsTheRunWithTheDirectionLeftAlone)
{
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            QTimer::singleShot(0, [this] { sim->setSilent(true); });
    };
    EXPECT_EQ(run(), RunResult::NotAtRest);
    // Nothing follows phase 3's speed 0: no direction, no speed.
    const Writes expected = {{20, 5}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 50}, {20, 5}, {11, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    // The slow-down was given its whole bound before the run gave up.
    const std::size_t last =
        ops.size() - 1 -
        static_cast<std::size_t>(std::distance(
            ops.rbegin(), std::find_if(ops.rbegin(), ops.rend(), [](const LineOp& op) { return op.write; })));
    EXPECT_GE(ops.back().us - ops[last].us, 1500'000 - 100'000);
    EXPECT_LT(ops.back().us - ops[last].us, 1500'000 + SilentPollUs) << "the slow-down goes on past its bound";
    EXPECT_EQ(view.statusCaptions.back(), "NOT AT REST !");
    EXPECT_EQ(view.stopCaptions.back(), "STOP AND EXIT");
    EXPECT_EQ(view.panelReturns, 1);
    EXPECT_FALSE(timer->started());
    EXPECT_EQ(seq->Go_On_Now, False);
    // The wait said why while it lasted: the drive was silent, and the panel's status box
    // showed that no answer came; the silence is over for the window once the run ends.
    EXPECT_EQ(view.silences, (QList<bool>{true, false}));
    EXPECT_EQ(view.statusTexts.back(), "NO ANSWER");
}

TEST_F(MissingAnswers, ASlowDownNeverReadTwiceInARowEndsTheRunWithTheDirectionLeftAlone)
{
    // Silent every second read from phase 3 on: never two answered readings in a row.
    std::optional<std::int64_t> silentFromUs;
    view.onPhase = [&](int phase, bool timed) {
        if (phase == 3 && !timed && !silentFromUs) {
            sim->setSilentEveryNth(2);
            silentFromUs = kestra::test::VirtualLine::microseconds(virtualLine->now());
        }
    };
    EXPECT_EQ(run(), RunResult::NotAtRest);
    const Writes expected = {{20, 5}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 50}, {20, 5}, {11, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    // Single readings did say slowed down, each between two missing ones.
    ASSERT_TRUE(silentFromUs);
    int slowedDownAnswers = 0;
    const LineOp* previous = nullptr;
    for (const LineOp& op : ops) {
        if (op.write || op.us < *silentFromUs)
            continue;
        slowedDownAnswers += op.address == 12 && op.reading() >= 0 && op.reading() <= 1 ? 1 : 0;
        if (previous) {
            EXPECT_TRUE(op.reading() == -1 || previous->reading() == -1) << "two answered reads in a row at " << op.us;
        }
        previous = &op;
    }
    EXPECT_GT(slowedDownAnswers, 0);
    ASSERT_FALSE(view.statusCaptions.isEmpty());
    EXPECT_EQ(view.statusCaptions.back(), "NOT AT REST !");
}

TEST_F(MissingAnswers, ReadoutsWithoutAnAnswerSayNoAnswer)
{
    view.times[1] = "1";
    view.onPhaseTime = [this](int phase, int nth) {
        if (phase == 1 && nth == 1) {
            sim->setSilent(true);
            later(std::chrono::milliseconds(700), [this] { sim->setSilent(false); });
            later(std::chrono::milliseconds(1200), [this] { clickStopSoon(); });
        }
    };
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_TRUE(view.currents.contains("NO ANSWER"));
    EXPECT_TRUE(view.temperatures.contains("NO ANSWER"));
    EXPECT_TRUE(view.frequencies.contains("-1")) << "the data box shows the raw reading";
    for (const QString& t : view.currents)
        EXPECT_TRUE(t == "NO ANSWER" || t.endsWith("  [mA]")) << t.toStdString();
    EXPECT_FALSE(view.currents.contains("4473  [mA]"));
    EXPECT_TRUE(view.currents.back().endsWith("  [mA]")) << "answered again";
    // Silent, then answering again: said once each way.
    EXPECT_EQ(view.silences, (QList<bool>{true, false}));
    EXPECT_EQ(view.statusTexts, (QStringList{"Drive OK & ON", "NO ANSWER"}));
}

// The run reads the status once, at its start: what it read, fault bits included, goes
// to the panel's status box.
TEST_F(MissingAnswers, TheStatusTheRunReadsIsShownFaultBitsIncluded)
{
    struct Case {
        int status;
        const char* shown;
    };
    for (const Case c : {Case{8, "Drive OK & ON"}, Case{8 | 64, "I2T Fault"}, Case{0, "Drive OK & OFF"}}) {
        view.statusTexts.clear();
        sim->setRegister(2, c.status);
        view.onPhaseTime = [this](int, int) { clickStopSoon(); };
        run();
        ASSERT_FALSE(view.statusTexts.isEmpty()) << c.status;
        EXPECT_EQ(view.statusTexts.front(), c.shown) << c.status;
    }
}

TEST_F(MissingAnswers, ASecondStopOnceArmedLeavesTheWindowWhileTheStopGoesOn)
{
    view.acceleration = 2; // a slow ramp-up: both clicks land inside it
    int returnsAtSecondClick = -1;
    bool timerAtSecondClick = true;
    view.onDirection = [&](int phase) {
        if (phase != 2)
            return;
        QTimer::singleShot(0, [this] { seq->StopAndExit(); });
        later(std::chrono::milliseconds(200), [&] {
            seq->StopAndExit();
            returnsAtSecondClick = view.panelReturns;
            timerAtSecondClick = timer->started();
        });
    };
    EXPECT_EQ(run(), RunResult::Completed);
    EXPECT_EQ(returnsAtSecondClick, 1) << "the window went at the second click";
    EXPECT_FALSE(timerAtSecondClick);
    EXPECT_EQ(view.panelReturns, 2) << "and the stop sequence showed the panel at its end";
    const auto writes = writesOf(ops);
    ASSERT_GE(writes.size(), 2u);
    EXPECT_EQ(writes.back(), Write(30, 0));
    EXPECT_EQ(view.statusCaptions, QStringList({"WAIT !!!", "RUN CYCLE"}));
}

struct DirectionCase {
    const char* text;
    int code;
};

class DirectionTexts : public MissingAnswers, public ::testing::WithParamInterface<DirectionCase> {};

TEST_P(DirectionTexts, GoToTheDriveAsTyped)
{
    view.directions[2] = GetParam().text;
    view.speeds[2] = "5"; // target 1: no ramp to wait for
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    const std::size_t dir = findOp(ops, 0, [](const LineOp& op) { return op.write && op.address == 30; });
    ASSERT_LT(dir, ops.size());
    EXPECT_EQ(ops[dir].value, GetParam().code) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, DirectionTexts,
                         ::testing::Values(DirectionCase{"cw", 0}, DirectionCase{" CW ", 0}, DirectionCase{"Cw", 0},
                                           DirectionCase{"CCW", 1}, DirectionCase{"", 1}, DirectionCase{"c w", 1}));

TEST(CycleLimitsForRamps, FitTheSlowestRampWithMargin)
{
    // Ramp rate 2 is 20 Hz/s: 5 s from 0 to 100 Hz or back.
    EXPECT_EQ(SlowestFullRamp, std::chrono::milliseconds(100 * 1000 / 20));
    EXPECT_GE(RampWaitLimit, SlowestFullRamp + SlowestFullRamp / 2);
    EXPECT_LE(RampWaitLimit, 3 * SlowestFullRamp);
    EXPECT_EQ(CycleLimits{}.rampWait, RampWaitLimit);
    // The runs here settle for a shorter time; the program's own settle is a second.
    EXPECT_EQ(CycleLimits{}.settle, std::chrono::milliseconds(1000));
}

} // namespace
} // namespace kestra::cycle::test
