/*
 * Checks the simulated drive on its own, with no serial line: tests write registers as a program
 * would, move the model's time on by hand in fixed steps, then read registers back. Time passes
 * only through these steps, so nothing here depends on the machine's speed. Switching on and off
 * shows in the status register straight after the write, while speed, current, heat and trips need
 * steps to develop. Each test builds its own model, so no state carries over, and the order of
 * writes and runs within a test is what it checks.
 */
#include "simulator/drive_model.h"

#include "simulator/firmware_registers.h"
#include "simulator/firmware_scales.h"

#include <gtest/gtest.h>

namespace kestra::sim {
namespace {

// Seconds per step. At the default 150 Hz/s one step moves the motor 1.5 Hz, and the stop-time
// checks take their tolerance from it.
constexpr double Step = 0.01;

void run(DriveModel& m, double seconds)
{
    // Adding 0.5 rounds to the nearest whole step; plain truncation could lose one when the
    // division lands just below a whole number.
    for (int i = 0, n = static_cast<int>(seconds / Step + 0.5); i < n; ++i)
        m.advance(Step);
}

// On but still at rest: no speed is commanded and no time has passed, so a test can still set the
// ramp rate before the motor moves.
DriveModel turnedOn()
{
    DriveModel m;
    m.write(14, firmware::TurnOnOrder);
    return m;
}

TEST(DriveModel, PowerOnDefaults)
{
    const DriveModel m;
    const struct {
        int address;
        int value;
    } defaults[] = {
        {0, 0},  {1, 0},  {2, 0},  {11, 0},   {12, 0},   {16, 212}, {20, 15},
        {22, 0}, {24, 3}, {25, 0}, {27, 110}, {29, 144}, {30, 0},   {31, 141},
    };
    for (const auto& d : defaults)
        EXPECT_EQ(m.read(d.address), d.value) << "register " << d.address;
}

TEST(DriveModel, TurnOnOrderSetsOnBitAndOtherValuesSwitchOff)
{
    DriveModel m = turnedOn();
    EXPECT_EQ(m.read(2), DriveModel::OnBit);
    m.write(14, 0);
    EXPECT_EQ(m.read(2), 0);
}

TEST(DriveModel, HoldingRegistersKeepWhatIsWrittenAndMeasuredOnesIgnoreWrites)
{
    // Never switched on: holding registers must take writes with the drive off too.
    DriveModel m;
    for (int a : {22, 24, 25, 29, 31, 40}) {
        m.write(a, 77);
        EXPECT_EQ(m.read(a), 77) << "register " << a;
    }
    for (int a : {0, 1, 2, 12, 16, 27}) {
        const int before = m.read(a);
        m.write(a, 99);
        EXPECT_EQ(m.read(a), before) << "register " << a;
    }
}

TEST(DriveModel, FrequencyCommandAbove100IsTakenAs100)
{
    DriveModel m = turnedOn();
    m.write(11, 200);
    EXPECT_EQ(m.read(11), 100);
    // From rest at 150 Hz/s, 100 Hz is reached in about 0.67 s, and 100 / 6.25 gives the 16
    // counts.
    run(m, 1.0);
    EXPECT_EQ(m.read(12), 16);
}

// Ramp rate r gives r*10 Hz/s toward the command; register 12 counts 6.25 Hz, rounded.
TEST(DriveModel, RampsTowardCommandAtTheRateOfRegister20)
{
    // At rate 15, 0.10 s gives 15 Hz, or 2.4 counts, read as 2; 0.20 s gives 30 Hz, or 4.8, read
    // as 5. At 0.34 s the ramp alone would give 51 Hz, so that row also checks that it stops at
    // the command.
    const struct {
        int rate;
        double seconds;
        double hz;
        int counts;
    } cases[] = {
        {15, 0.10, 15.0, 2}, {15, 0.20, 30.0, 5}, {15, 0.34, 50.0, 8}, {15, 1.00, 50.0, 8},
        {3, 0.50, 15.0, 2},  {3, 1.00, 30.0, 5},  {3, 1.60, 48.0, 8},  {3, 1.70, 50.0, 8},
    };
    for (const auto& c : cases) {
        DriveModel m = turnedOn();
        m.write(20, static_cast<std::uint8_t>(c.rate));
        m.write(11, 50);
        run(m, c.seconds);
        EXPECT_NEAR(m.frequencyHz(), c.hz, 1e-6) << "rate " << c.rate << " after " << c.seconds << " s";
        EXPECT_EQ(m.read(12), c.counts) << "rate " << c.rate << " after " << c.seconds << " s";
    }
}

TEST(DriveModel, SwitchedOffMotorCoastsDownAndDoesNotFollowTheCommand)
{
    DriveModel m;
    m.write(11, 50);
    run(m, 0.5);
    EXPECT_EQ(m.frequencyHz(), 0.0);

    m = turnedOn();
    m.write(11, 50);
    run(m, 1.0);
    m.write(14, 0);
    // The command is still 50 Hz, so the fall to 30 Hz comes from the switch-off alone.
    run(m, 1.0);
    EXPECT_NEAR(m.frequencyHz(), 30.0, 1e-6); // 20 Hz/s
}

TEST(DriveModel, RestRegistersReadZeroOnlyAtRestAndRegister1Trails)
{
    DriveModel m = turnedOn();
    m.write(11, 20);
    run(m, 0.5);
    EXPECT_NE(m.read(0), 0);
    EXPECT_NE(m.read(1), 0);
    m.write(11, 0);
    run(m, 0.14); // 20 Hz at 150 Hz/s: stopped after 0.14 s
    EXPECT_EQ(m.read(0), 0);
    EXPECT_NE(m.read(1), 0);
    // Still inside the 0.2 s by which register 1 trails; the next run takes it past that.
    run(m, 0.1);
    EXPECT_NE(m.read(1), 0);
    run(m, 0.12);
    EXPECT_EQ(m.read(1), 0);
}

// A heavy load: the motor slows down no faster than the limit, however it is
// told to (a lower command at any ramp rate, or switched off to coast), and
// never slower than the ramp when the limit is above it.
TEST(DriveModel, ADecelerationLimitHoldsEverySlowDownAtItsRate)
{
    // Register 20 at 2 ramps at 20 Hz/s, and coasting is 20 Hz/s as well, so a limit of 50 changes
    // neither. Even the fastest row falls only from 50 to 30 Hz in the second measured, so none
    // reaches the 10 Hz command, which would spoil the expected rate.
    const struct {
        const char* name;
        int rate;           // register 20
        bool switchOff;     // else the command drops to 10 Hz
        double limit;       // Hz/s
        double hzPerSecond; // how fast it then slows down
    } cases[] = {
        {"fastRamp", 15, false, 5.0, 5.0},      {"slowRamp", 2, false, 5.0, 5.0},
        {"coasting", 15, true, 5.0, 5.0},       {"fraction", 15, false, 2.5, 2.5},
        {"aboveTheRamp", 2, false, 50.0, 20.0}, {"aboveTheCoast", 15, true, 50.0, 20.0},
    };
    for (const auto& c : cases) {
        DriveModel m = turnedOn();
        m.write(20, static_cast<std::uint8_t>(c.rate));
        m.write(11, 50);
        // Long enough for the slowest ramp here, which needs 2.5 s to reach 50 Hz.
        run(m, 30.0);
        ASSERT_NEAR(m.frequencyHz(), 50.0, 1e-6) << c.name;
        m.setDecelerationLimit(c.limit);
        if (c.switchOff)
            m.write(14, 0);
        else
            m.write(11, 10);
        double before = m.frequencyHz();
        for (int i = 0; i < 100; ++i) { // 1 s
            m.advance(Step);
            // Checked step by step, since a sudden drop followed by a slower fall could still give
            // the right speed after 1 s. At 5 Hz/s a step may take off 0.05 Hz; the 1e-9 allows
            // for floating-point rounding.
            EXPECT_LE(before - m.frequencyHz(), c.limit * Step + 1e-9) << c.name << " step " << i;
            before = m.frequencyHz();
        }
        EXPECT_NEAR(m.frequencyHz(), 50.0 - c.hzPerSecond, 1e-6) << c.name;
        EXPECT_EQ(m.read(12), firmware::frequencyCount(m.frequencyHz())) << c.name;
    }
}

TEST(DriveModel, ADecelerationLimitLeavesSpeedingUpAsModelled)
{
    DriveModel m = turnedOn();
    m.setDecelerationLimit(5.0);
    m.write(11, 50);
    run(m, 0.2);
    EXPECT_NEAR(m.frequencyHz(), 30.0, 1e-6); // 150 Hz/s, as without the limit
    m.setDecelerationLimit(0.0);              // off: the ramp's own rate again
    m.write(11, 0);
    run(m, 0.1);
    EXPECT_NEAR(m.frequencyHz(), 15.0, 1e-6);
}

// Registers 0 and 1 read 0 only once the slower motor has stopped: 20 Hz at
// 5 Hz/s takes 4 s, not the ramp's 0.14 s; register 1 trails by 0.2 s.
TEST(DriveModel, RestRegistersFollowTheSlowerMotor)
{
    DriveModel m = turnedOn();
    m.write(11, 20);
    run(m, 0.5);
    m.setDecelerationLimit(5.0);
    m.write(11, 0);
    double stoppedAt = -1;
    double trailZeroAt = -1;
    // 5 s of steps, enough for the 4 s stop and the trailing register after it.
    for (int i = 1; i <= 500; ++i) {
        m.advance(Step);
        const double t = i * Step;
        EXPECT_EQ(m.read(0) == 0, m.frequencyHz() == 0.0) << t << " s";
        EXPECT_EQ(m.read(12), firmware::frequencyCount(m.frequencyHz())) << t << " s";
        if (m.read(0) == 0 && stoppedAt < 0)
            stoppedAt = t;
        if (m.read(1) == 0 && trailZeroAt < 0)
            trailZeroAt = t;
        if (stoppedAt < 0) {
            EXPECT_NE(m.read(1), 0) << t << " s";
        }
    }
    EXPECT_NEAR(stoppedAt, 4.0, Step / 2);
    // The settling time counts from the step the motor stopped in.
    EXPECT_NEAR(trailZeroAt - stoppedAt, DriveModel::SettleSeconds - Step, Step / 2);
}

TEST(DriveModel, TheLoadsDecelerationLimitOutlastsARestart)
{
    DriveModel m;
    m.setDecelerationLimit(5.0);
    m.write(15, firmware::RestartOrder);
    // Past the one second in which a restarting drive takes no orders.
    run(m, 1.1);
    ASSERT_TRUE(m.responsive());
    EXPECT_EQ(m.decelerationLimit(), 5.0);
    m.setDecelerationLimit(-3.0); // none below 0
    EXPECT_EQ(m.decelerationLimit(), 0.0);
}

TEST(DriveModel, CurrentRisesWithSpeedAndWithAcceleration)
{
    DriveModel m = turnedOn();
    m.write(11, 100);
    run(m, 0.3);
    // Register 16 falls as current rises: 50 counts below its idle 212 at 1050 mA, 48 below at
    // 1000 mA, so about 21 mA a count. A greater reading therefore means less current.
    const int ramping = m.read(16); // 45 Hz and 150 Hz/s: 1050 mA
    run(m, 1.0);
    const int steady = m.read(16); // 100 Hz: 1000 mA
    EXPECT_EQ(ramping, 212 - 50);
    EXPECT_EQ(steady, 212 - 48);
    m.write(11, 30);
    run(m, 1.0);
    EXPECT_GT(m.read(16), steady); // less current at 30 Hz
}

TEST(DriveModel, HeatsinkWarmsWithCurrentAndCoolsTowardAmbient)
{
    DriveModel m = turnedOn();
    m.write(11, 100);
    run(m, 60.0);
    const int warm = m.read(27);
    // Bounds rather than exact values: the heatsink starts at 110, must clearly warm, and must not
    // cool below its start.
    EXPECT_GT(warm, 115);
    m.write(11, 0);
    run(m, 120.0);
    EXPECT_LT(m.read(27), warm);
    EXPECT_GE(m.read(27), 110);
}

TEST(DriveModel, HeatsinkAboveLimitTripsOvertempAndSwitchesOff)
{
    DriveModel m = turnedOn();
    m.write(29, 120);
    m.setHeatsinkRaw(121);
    // The limit is compared as time advances, so setting the temperature needs a step before the
    // trip shows.
    m.advance(Step);
    EXPECT_EQ(m.read(2), DriveModel::OvertempBit);
    EXPECT_FALSE(m.on());
    m.write(14, firmware::TurnOnOrder); // a latched fault keeps it off
    EXPECT_EQ(m.read(2) & DriveModel::OnBit, 0);
}

TEST(DriveModel, HeatsinkAtLimitDoesNotTrip)
{
    DriveModel m = turnedOn();
    m.write(29, 120);
    m.setHeatsinkRaw(120);
    // The trip needs a reading above the limit; equal to it, the drive stays on.
    m.advance(Step);
    EXPECT_EQ(m.read(2), DriveModel::OnBit);
}

TEST(DriveModel, CurrentOverI2tLevelForSeveralSecondsTrips)
{
    DriveModel m = turnedOn();
    m.write(31, 64); // about 412 mA
    m.write(11, 50); // 500 mA once at speed
    // A short excess is tolerated: still on after 2.5 s, tripped by 4 s in all.
    run(m, 2.5);
    EXPECT_TRUE(m.on());
    run(m, 1.5);
    EXPECT_EQ(m.read(2), DriveModel::I2tBit);
}

TEST(DriveModel, DirectionChangeWhileTurningIsWarnedNotAtRest)
{
    DriveModel m = turnedOn();
    m.write(30, 1);
    EXPECT_EQ(m.directionChangeWarnings(), 0);
    m.write(11, 20);
    run(m, 0.5);
    m.write(30, 0);
    EXPECT_EQ(m.directionChangeWarnings(), 1);
    // Direction is already 0, so this write changes nothing and adds no warning. The earlier
    // change was warned about yet still took effect, as the last read shows.
    m.write(30, 0);
    EXPECT_EQ(m.directionChangeWarnings(), 1);
    EXPECT_EQ(m.read(30), 0);
}

TEST(DriveModel, ResetIsDeafForASecondThenDefaultsAndOff)
{
    DriveModel m = turnedOn();
    m.write(20, 4);
    m.write(11, 30);
    m.setStatusBit(4, true);
    m.write(15, firmware::RestartOrder);
    EXPECT_FALSE(m.responsive());
    run(m, 0.9);
    // The comparison with a fresh model below would show this write in register 22 if it had been
    // taken.
    m.write(22, 1); // ignored while restarting
    EXPECT_FALSE(m.responsive());
    run(m, 0.11);
    ASSERT_TRUE(m.responsive());
    const DriveModel fresh;
    for (int a = 0; a < 64; ++a)
        EXPECT_EQ(m.read(a), fresh.read(a)) << "register " << a;
}

TEST(DriveModel, PinnedRegisterHoldsUntilReleased)
{
    DriveModel m = turnedOn();
    // At rest register 0 would read 0, so the 5 can only come from the pin, and it must survive
    // the steps that follow.
    m.pin(0, 5);
    run(m, 0.5);
    EXPECT_EQ(m.read(0), 5);
    m.release(0);
    EXPECT_EQ(m.read(0), 0);
}

} // namespace
} // namespace kestra::sim
