// The program's register map over the line, in virtual time: each setting the
// program's RegisterExchange writes by its register's name reaches the
// simulated drive's register of that meaning (the drive's own table), and
// what the program reads back and converts is what the drive holds.
#include "drive/drive_codes.h"
#include "drive/register_map.h"
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"
#include "simulator/drive_model.h"
#include "simulator/firmware_registers.h"
#include "virtual_line.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace kestra;
using namespace kestra::test;
namespace firmware = kestra::sim::firmware;

namespace {

// Gives each test two views of one drive: write() and read() go through the program's exchange and
// the line, while driveRegister() asks the simulated drive directly. A test that compares the two
// finds a wrong address even where the program's own read-back agrees with itself.
class RegisterMapOverTheLine : public ::testing::Test {
protected:
    RegisterMapOverTheLine() : virtualLine(quiet()), line(virtualLine, virtualLine), exchange(line, bind()) {}

    static sim::SimulatorOptions quiet()
    {
        sim::SimulatorOptions o;
        o.quiet = true;
        return o;
    }
    // The order must follow the fields of ExchangeVariables. The first four are all Integer, so
    // two of them swapped would still compile.
    ExchangeVariables bind() { return {address, value, commandByte, valueByte, answer, reading}; }

    void write(Integer to, Integer byte)
    {
        address = to;
        value = byte;
        // An ASSERT needs a function returning void, and it ends only this helper: the calling
        // test goes on after a failed write.
        ASSERT_EQ(exchange.WriteRegister(), ExchangeOutcome::Done);
    }
    Integer read(Integer from)
    {
        // The exchange leaves its result in the bound variable, which is returned below. This is
        // an EXPECT because the function returns a value.
        EXPECT_EQ(exchange.ReadRegister(from), ExchangeOutcome::Done);
        return reading;
    }
    int driveRegister(int driveAddress) { return virtualLine.drive().registerValue(driveAddress); }

    VirtualLine virtualLine;
    DriveLine line;
    Integer address = 0, value = 0, commandByte = 0, valueByte = 0, reading = 0;
    QByteArray answer;
    // Declared last because members are built in order of declaration: bind() hands over the
    // variables above, which must exist by then.
    RegisterExchange exchange;
};

TEST_F(RegisterMapOverTheLine, EachSettingWrittenByNameLandsInTheDrivesRegisterAndReadsBack)
{
    const struct {
        const char* setting;
        Integer programAddress;
        int driveAddress;
        Integer value;
    } settings[] = {
        {"output frequency", Register::FrequencyCommand, firmware::FrequencySetpoint, SnapOutputFrequency(7)},
        {"ramp rate", Register::RampRate, firmware::RampStep, 4},
        {"lock-out time 1600 ns", Register::LockoutSelect, firmware::LockoutSelect, LockoutSelectFromSlider(9000)},
        {"motor voltage 147 V", Register::MotorVoltageSelect, firmware::MotorVoltageSelect, 1},
        {"PWM 5 kHz", Register::PwmSelect, firmware::PwmSelect, PwmSelectFromSlider(6000)},
        {"temperature limit 60", Register::TemperatureLimit, firmware::HeatsinkLimitRaw, TemperatureLimitToRaw(60)},
        {"I2T level 800 mA", Register::I2tLevel, firmware::I2tLevelRaw, I2tLevelToRaw(800)},
    };
    for (const auto& s : settings) {
        // One drive serves all the rows, so this also catches a value that an earlier row has
        // already put there.
        ASSERT_NE(driveRegister(s.driveAddress), s.value) << s.setting << ": the value must show it was written";
        write(s.programAddress, s.value);
        EXPECT_EQ(driveRegister(s.driveAddress), s.value) << s.setting;
        EXPECT_EQ(read(s.programAddress), s.value) << s.setting << ": the program's read-back";
    }
    // The loop leaves the limit in place, and the program's conversion must bring the raw count
    // back to exactly 60.
    EXPECT_EQ(TemperatureLimitFromRaw(read(Register::TemperatureLimit)), 60);
}

TEST_F(RegisterMapOverTheLine, TheDriveSwitchedOnByTheProgramTurnsAtTheSpeedTheProgramWaitsFor)
{
    EXPECT_EQ(StatusText(read(Register::Status)), "Drive OK & OFF");
    write(Register::TurnOn, TurnOnCode);
    // Seen from the drive's side first, then below through the status byte that the program reads.
    EXPECT_TRUE(driveRegister(firmware::Status) & firmware::OnBit);
    EXPECT_TRUE(DriveIsOn(read(Register::Status)));

    write(Register::FrequencyCommand, 100);
    // Ten seconds of virtual time let the ramp finish, since a count read during it would fall
    // short of the target.
    virtualLine.pass(std::chrono::seconds(10));
    EXPECT_EQ(read(Register::FrequencyReading), FrequencyReadingTarget(100.0));
    EXPECT_EQ(read(Register::FrequencyReading), driveRegister(firmware::OutputFrequencyCount));
    EXPECT_NE(read(Register::RestFirst), 0);
    EXPECT_NE(read(Register::RestSecond), 0);
    // The program's current reading says what the drive draws at that speed, within one count.
    EXPECT_NEAR(CurrentFromReading(read(Register::DcLinkCurrent)), sim::DriveModel::MilliampsPerHz * 100, 21);

    // A change of direction while turning is one the drive notices.
    write(Register::Direction, DirectionCode("CCW"));
    // The drive counts changes and not directions, so going back to CW while still turning raises
    // the count again, to 2.
    EXPECT_EQ(virtualLine.drive().directionChangeWarnings(), 1);
    write(Register::Direction, DirectionCode("CW"));
    EXPECT_EQ(virtualLine.drive().directionChangeWarnings(), 2);

    write(Register::Reset, ResetCode);
    virtualLine.pass(std::chrono::seconds(2)); // the controller restarts: defaults, off
    EXPECT_EQ(StatusText(read(Register::Status)), "Drive OK & OFF");
    // The command of 100 written before the reset is gone, so the drive really went back to its
    // defaults.
    EXPECT_EQ(read(Register::FrequencyCommand), 0);
}

} // namespace
