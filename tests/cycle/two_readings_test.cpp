// Stray bytes taken for readings, as a noisy line now and then gives them:
// the run acts on no single reading of the motor. A wait for a slow-down,
// for rest or for a speed ends only on two readings in a row that agree,
// and a frequency reading the motor could not have given is passed over.
// Each stray here is the drive answering one read (or two) with a value
// its motor does not have; the motor's real speed is what the drive
// measures once the register is its own again.
#include "cycle/cycle_settings.h"
#include "cycle_fixture.h"

namespace kestra::cycle::test {
namespace {

// The frequency reading of the drive's real speed: register 12, measured.
int realCount(sim::SimulatedDrive& drive) { return drive.registerValue(12); }

// The reads of register 12 after the `nth` write of (11, value), up to the
// next write.
std::vector<LineOp> readsAfterWrite(const std::vector<LineOp>& ops, int value, int nth)
{
    std::size_t w = ops.size();
    for (int i = 0, from = 0; i < nth; ++i, from = static_cast<int>(w) + 1)
        w = findWrite(ops, 11, value, static_cast<std::size_t>(from));
    std::vector<LineOp> reads;
    for (std::size_t i = w + 1; i < ops.size() && !ops[i].write; ++i)
        if (isRead(ops[i], 12))
            reads.push_back(ops[i]);
    return reads;
}

struct RampDownStray {
    const char* name;
    int phase;           // whose ramp-down gets the stray 0: 3, or 1 of the second cycle
    const char* speed;   // the speed the phase before it ran at (and phase 4, from 3)
    const char* hold;    // that phase's time
    int acceleration;    // the ramp up, and the rate the speed-up after the wait writes
    int deceleration;    // the ramp down
    int readsBefore;     // reads of register 12 in the wait before the stray one
    int writeOfZero;     // which write of (11, 0) starts that wait
    int directionPhase;  // the speed-up that writes the direction next
    int directionOfThat; // which entry of that phase
};

class StrayZeroInARampDown : public VirtualCycleFixture, public ::testing::WithParamInterface<RampDownStray> {};

TEST_P(StrayZeroInARampDown, TheDirectionWaitsForTheRealSlowDown)
{
    const RampDownStray c = GetParam();
    turnDriveOn();
    view.acceleration = c.acceleration;
    view.deceleration = c.deceleration;
    view.speeds[4] = c.speed;
    view.times[c.phase == 3 ? 2 : 4] = c.hold;
    if (c.phase == 3)
        view.speeds[2] = c.speed;
    int entries = 0, directions = 0;
    std::optional<int> countAtDirection;
    view.onPhase = [&](int phase, bool timed) {
        if (phase == c.phase && !timed && ++entries == (c.phase == 1 ? 2 : 1))
            strayAnswer(12, 0, c.readsBefore);
    };
    view.onDirection = [&](int phase) {
        if (phase == c.directionPhase && ++directions == c.directionOfThat) {
            EXPECT_TRUE(strayServed());
            countAtDirection = realCount(*sim);
            clickStopSoon();
        }
    };
    EXPECT_EQ(run(), RunResult::Completed);
    ASSERT_TRUE(countAtDirection.has_value()) << "the speed-up after the stray came";
    EXPECT_LE(*countAtDirection, 1) << "the direction was written with the motor at " << *countAtDirection << " counts";

    // The stray did come while the motor turned: the wait read it, then read faster speeds.
    const auto reads = readsAfterWrite(ops, 0, c.writeOfZero);
    ASSERT_GT(reads.size(), static_cast<std::size_t>(c.readsBefore + 1));
    EXPECT_EQ(reads[c.readsBefore].reading(), 0);
    EXPECT_GT(reads[c.readsBefore + 1].reading(), 1);
    // The wait ended on two readings of 1 or less.
    ASSERT_GE(reads.size(), 2u);
    EXPECT_LE(reads.back().reading(), 1);
    EXPECT_LE(reads[reads.size() - 2].reading(), 1);
    EXPECT_GE(reads[reads.size() - 2].reading(), 0);
}

// Write 1 of (11, 0) is the start-up's, 2 phase 1's, 3 phase 3's, 4 the
// cycle end's, 5 phase 1's of the second cycle.
INSTANTIATE_TEST_SUITE_P(Strays, StrayZeroInARampDown,
                         ::testing::Values(
                             // Far below the motor's speed: the ramp rules it out.
                             RampDownStray{"AtTheRampsFirstReadout", 3, "50", "0.1", 15, 5, 1, 3, 4, 1},
                             RampDownStray{"LaterInTheRamp", 3, "50", "0.1", 15, 5, 5, 3, 4, 1},
                             RampDownStray{"InTheNextCyclesPhaseOne", 1, "45", "0.1", 15, 5, 1, 5, 2, 2},
                             // Two counts below a motor at 15 Hz, slowing at 20 Hz/s: a speed
                             // it could have, so only the next reading, which disagrees, keeps
                             // the wait going. (The speed-up after it writes the same slow rate:
                             // a fast one would stop the motor before the direction anyway.)
                             RampDownStray{"CloseToTheRealSpeed", 3, "15", "1", 2, 2, 1, 3, 4, 1}),
                         [](const auto& info) { return info.param.name; });

struct RestStray {
    const char* name;
    int address;      // the rest register that answers 0 once while the motor turns
    bool firstAtRest; // register 0 held at 0 all through the rest check
};

class StrayZeroAtTheRestCheck : public VirtualCycleFixture, public ::testing::WithParamInterface<RestStray> {};

TEST_P(StrayZeroAtTheRestCheck, IsNotRest)
{
    const RestStray c = GetParam();
    turnDriveOn();
    view.acceleration = 10; // the stop in phase 2 slows at 100 Hz/s: half a second from 50 Hz
    view.onPhaseTime = [this](int phase, int) {
        if (phase == 2)
            clickStopSoon();
    };
    bool armed = false;
    view.onPhase = [&](int phase, bool) {
        if (phase != 0 || armed)
            return;
        armed = true; // the stop sequence begins
        if (c.firstAtRest)
            sim->setRegister(0, 0);
        strayAnswer(c.address, 0);
    };
    EXPECT_EQ(run(), RunResult::Completed);
    sim->releaseRegister(0);
    ASSERT_TRUE(armed);
    EXPECT_TRUE(strayServed());

    const std::size_t stop = findWrite(ops, 11, 0, findWrite(ops, 11, 50));
    ASSERT_LT(stop, ops.size());
    ASSERT_TRUE(isWrite(ops.back(), 30, 0));
    std::vector<LineOp> rest(ops.begin() + static_cast<long>(stop) + 1, ops.end() - 1);
    ASSERT_FALSE(rest.empty());
    for (const LineOp& op : rest)
        ASSERT_TRUE(isRead(op, 0) || isRead(op, 1)) << "op " << op.address;
    // The stray 0 was the first read of its register, the motor still turning:
    // the same register is read again, and reads more.
    const auto first = std::find_if(rest.begin(), rest.end(), [&](const LineOp& op) { return isRead(op, c.address); });
    ASSERT_NE(first, rest.end());
    EXPECT_EQ(first->reading(), 0);
    ASSERT_NE(first + 1, rest.end());
    EXPECT_TRUE(isRead(*(first + 1), c.address)) << "a single 0 was taken for rest";
    EXPECT_NE((first + 1)->reading(), 0) << "the motor was turning";
    // Each register is left on two 0 in a row, register 0 before register 1.
    const auto second = std::find_if(rest.begin(), rest.end(), [](const LineOp& op) { return isRead(op, 1); });
    ASSERT_NE(second, rest.end());
    ASSERT_GE(second - rest.begin(), 2);
    EXPECT_EQ((second - 1)->reading(), 0);
    EXPECT_EQ((second - 2)->reading(), 0);
    EXPECT_TRUE(isRead(*(second - 2), 0));
    ASSERT_GE(rest.size(), 2u);
    EXPECT_TRUE(isRead(rest.back(), 1));
    EXPECT_EQ(rest.back().reading(), 0);
    EXPECT_EQ(rest[rest.size() - 2].reading(), 0);
    EXPECT_TRUE(isRead(rest[rest.size() - 2], 1));
    // The direction went back to 0 with the motor at rest.
    EXPECT_EQ(sim->directionChangeWarnings(), 0);
}

INSTANTIATE_TEST_SUITE_P(Registers, StrayZeroAtTheRestCheck,
                         ::testing::Values(RestStray{"First", 0, false}, RestStray{"Second", 1, true}),
                         [](const auto& info) { return info.param.name; });

struct RampUpStray {
    const char* name;
    int value;             // the stray reading
    std::optional<int> at; // a readout of the ramp that reads this arms it; none: the ramp's start
};

class StrayHighInARampUp : public VirtualCycleFixture, public ::testing::WithParamInterface<RampUpStray> {};

TEST_P(StrayHighInARampUp, DoesNotEndItEarly)
{
    const RampUpStray c = GetParam();
    turnDriveOn();
    view.acceleration = 5; // 50 Hz/s: 8 counts a second, a second to 50 Hz (8 counts, reached at 7)
    bool inRamp = false, armed = false;
    std::optional<int> countWhenTimed;
    const auto arm = [&] {
        armed = true;
        strayAnswer(12, c.value, 1); // the next poll's readout
    };
    view.onDirection = [&](int phase) {
        inRamp = phase == 2;
        if (inRamp && !c.at)
            arm();
    };
    view.onFrequency = [&] {
        if (inRamp && !armed && c.at && seq->NumMyB == *c.at)
            arm();
    };
    view.onPhaseTime = [&](int phase, int) {
        if (phase != 2)
            return;
        inRamp = false;
        EXPECT_TRUE(strayServed());
        countWhenTimed = realCount(*sim);
        clickStopSoon();
    };
    EXPECT_EQ(run(), RunResult::Completed);
    ASSERT_TRUE(armed);
    ASSERT_TRUE(countWhenTimed.has_value());
    EXPECT_GE(*countWhenTimed, 7) << "phase 2 was timed with the motor at " << *countWhenTimed << " counts";
    const auto ramp = rampAfter(findWrite(ops, 11, 50));
    const auto strayRead =
        std::find_if(ramp.begin(), ramp.end(), [&](const LineOp& op) { return op.reading() == c.value; });
    ASSERT_NE(strayRead, ramp.end()) << "the stray came";
    ASSERT_NE(strayRead + 1, ramp.end());
    EXPECT_LT((strayRead + 1)->reading(), 7) << "and the motor was slower";
}

INSTANTIATE_TEST_SUITE_P(Strays, StrayHighInARampUp,
                         ::testing::Values(
                             // From rest, at once: no ramp gets there in a poll.
                             RampUpStray{"FasterThanAnyRamp", 8, std::nullopt},
                             // Two counts above the motor: a speed it could have.
                             RampUpStray{"CloseToTheRealSpeed", 7, 5}),
                         [](const auto& info) { return info.param.name; });

// Two strays in a row agree with each other, but not with the drive's ramp:
// the motor read 10 counts less than 50 ms before, and no ramp covers that.
struct Contradiction {
    const char* name;
    bool rampDown; // phase 3's slow-down from 65 Hz, else phase 2's speed-up to it
    int value;     // the two stray readings
    int readsBefore;
};

class ReadingsAgainstTheRamp : public VirtualCycleFixture, public ::testing::WithParamInterface<Contradiction> {};

TEST_P(ReadingsAgainstTheRamp, AreNotBelievedAndTheWaitReadsAgain)
{
    const Contradiction c = GetParam();
    turnDriveOn();
    view.speeds[2] = "65"; // 10 counts (10.4)
    view.acceleration = 5; // 1.3 s up
    view.deceleration = 5; // and down
    bool armed = false;
    std::optional<int> countAfterWait;
    view.onPhase = [&](int phase, bool timed) {
        if (c.rampDown && phase == 3 && !timed && !armed) {
            armed = true;
            strayAnswer(12, c.value, c.readsBefore, 2);
        }
    };
    view.onDirection = [&](int phase) {
        if (!c.rampDown && phase == 2 && !armed) {
            armed = true;
            strayAnswer(12, c.value, c.readsBefore, 2);
        }
        if (c.rampDown && phase == 4) {
            countAfterWait = realCount(*sim);
            clickStopSoon();
        }
    };
    view.onPhaseTime = [&](int phase, int) {
        if (!c.rampDown && phase == 2)
            countAfterWait = realCount(*sim);
        if (!c.rampDown && phase == 3)
            clickStopSoon(); // from rest, in a stop soon over
    };
    EXPECT_EQ(run(), RunResult::Completed);
    ASSERT_TRUE(armed);
    EXPECT_TRUE(strayServed());
    ASSERT_TRUE(countAfterWait.has_value());
    if (c.rampDown)
        EXPECT_LE(*countAfterWait, 1) << "the direction was written with the motor at " << *countAfterWait;
    else
        EXPECT_GE(*countAfterWait, 9) << "phase 2 was timed with the motor at " << *countAfterWait;

    const auto reads = c.rampDown ? readsAfterWrite(ops, 0, 3) : readsAfterWrite(ops, 65, 1);
    const auto s = static_cast<std::size_t>(c.readsBefore);
    ASSERT_GT(reads.size(), s + 2);
    ASSERT_GE(s, 1u);
    EXPECT_EQ(reads[s].reading(), c.value);
    EXPECT_EQ(reads[s + 1].reading(), c.value);
    // The reading before the strays, less than 50 ms before the first, was 10 counts off.
    EXPECT_EQ(std::abs(reads[s - 1].reading() - c.value), 10);
    EXPECT_LT(reads[s].us - reads[s - 1].us, 50'000);
    // The wait read on after the pair.
    EXPECT_NE(reads[s + 2].reading(), c.value);
}

INSTANTIATE_TEST_SUITE_P(Pairs, ReadingsAgainstTheRamp,
                         ::testing::Values(Contradiction{"TenThenZero", true, 0, 2},
                                           Contradiction{"ZeroThenTen", false, 10, 2}),
                         [](const auto& info) { return info.param.name; });

// Readings passed over count toward no decision, so they cannot hold a
// wait past its bound either, not even just after one that said slowed down.
TEST_F(VirtualCycleFixture, ReadingsNoMotorGivesEndARampDownAtItsBound)
{
    turnDriveOn();
    view.deceleration = 5;
    bool inRamp = false, armed = false;
    view.onPhase = [&](int phase, bool timed) { inRamp = phase == 3 && !timed; };
    view.onFrequency = [&] {
        if (!inRamp)
            return;
        if (!armed && seq->NumMyB >= 0 && seq->NumMyB <= 3) {
            armed = true;
            strayAnswer(12, 1, 1); // believed (the motor is near), and says slowed down
        } else if (armed && strayServed()) {
            sim->setRegister(12, 200); // then no speed the drive is ever told, from now on
        }
    };
    EXPECT_EQ(run(), RunResult::NotAtRest);
    sim->releaseRegister(12);
    ASSERT_TRUE(armed);
    const std::vector<Write> expected = {{20, 5}, {11, 0}, {11, 0}, {20, 15}, {30, 1}, {11, 50}, {20, 5}, {11, 0}};
    EXPECT_EQ(writesOf(ops), expected);
    const auto reads = readsAfterWrite(ops, 0, 3);
    ASSERT_FALSE(reads.empty());
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(), [](const LineOp& op) { return op.reading() == 1; }));
    EXPECT_EQ(reads.back().reading(), 200);
    const std::size_t phase3 = findWrite(ops, 11, 0, findWrite(ops, 11, 50));
    ASSERT_LT(phase3, ops.size());
    EXPECT_GE(ops.back().us - ops[phase3].us, 1500'000 - 100'000);
    EXPECT_LT(ops.back().us - ops[phase3].us, 1500'000 + 200'000) << "the slow-down goes on past its bound";
}

TEST(ReadingLimits, AreTheDrivesOwn)
{
    // Ramp rate 15 is 150 Hz/s; a count is 6.25 Hz.
    EXPECT_EQ(FastestRampCountsPerSecond * 625, 15 * 10 * 100);
    EXPECT_EQ(TopSpeedReading, RampTarget(HighestSpeedHz));
    EXPECT_EQ(AgreeingReadings, 2);
}

} // namespace
} // namespace kestra::cycle::test
