// The program's register map against the drive's own table: each register the
// program names holds, in the simulator, what the program means by it, and
// each reading the program converts says what the simulated drive measures.
// The simulator's table is written from the drive's side, so a wrong address,
// bit or scale in the program's map fails here.
#include "drive/drive_codes.h"
#include "drive/register_map.h"
#include "simulator/drive_model.h"
#include "simulator/firmware_registers.h"
#include "simulator/firmware_scales.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace kestra::sim {
namespace {

constexpr double Step = 0.01;

void run(DriveModel& m, double seconds)
{
    for (int i = 0, n = static_cast<int>(seconds / Step + 0.5); i < n; ++i)
        m.advance(Step);
}

// A drive switched on and turning steadily at `hertz`, as the program leaves it.
DriveModel turningAt(int hertz)
{
    DriveModel m;
    m.write(Register::TurnOn, TurnOnCode);
    m.write(Register::FrequencyCommand, static_cast<std::uint8_t>(hertz));
    run(m, 15.0);
    return m;
}

TEST(RegisterMapAgreement, EachSettingTheProgramWritesLandsInTheDrivesRegisterOfThatMeaning)
{
    // Values from the program's own conversions, each unlike the register's power-on value.
    const struct {
        const char* setting;
        int programAddress;
        int driveAddress;
        int value;
    } settings[] = {
        {"output frequency", Register::FrequencyCommand, firmware::FrequencySetpoint, SnapOutputFrequency(40)},
        {"ramp rate", Register::RampRate, firmware::RampStep, 7},
        {"lock-out time 1600 ns", Register::LockoutSelect, firmware::LockoutSelect, LockoutSelectFromSlider(10000)},
        {"motor voltage 195 V", Register::MotorVoltageSelect, firmware::MotorVoltageSelect, 2},
        {"PWM 5 kHz", Register::PwmSelect, firmware::PwmSelect, PwmSelectFromSlider(5000)},
        {"temperature limit 60", Register::TemperatureLimit, firmware::HeatsinkLimitRaw, TemperatureLimitToRaw(60)},
        {"direction other than CW", Register::Direction, firmware::RotationSense, DirectionCode("CCW")},
        {"I2T level 1500 mA", Register::I2tLevel, firmware::I2tLevelRaw, I2tLevelToRaw(1500)},
    };
    for (const auto& s : settings) {
        DriveModel m;
        ASSERT_NE(m.read(s.driveAddress), s.value) << s.setting << ": the value must show it was written";
        m.write(s.programAddress, static_cast<std::uint8_t>(s.value));
        EXPECT_EQ(m.read(s.driveAddress), s.value) << s.setting;
        EXPECT_EQ(m.read(s.programAddress), s.value) << s.setting << ": the program's read-back";
    }
}

TEST(RegisterMapAgreement, LevelsTheProgramSetsMeanTheSameToTheDrive)
{
    DriveModel m;
    // A temperature limit and the heatsink share one scale: one raw count is 1/0.45 of a unit.
    for (const int limit : {0, 30, 60, 85, 100}) {
        m.write(Register::TemperatureLimit, static_cast<std::uint8_t>(TemperatureLimitToRaw(limit)));
        EXPECT_NEAR(firmware::heatsinkScale(m.read(firmware::HeatsinkLimitRaw)), limit, 0.5 / 0.45 + 1e-9)
            << "temperature limit " << limit;
    }
    // The I2T level truncates: the drive's level lies at most one raw count below the program's.
    for (const int milliamps : {0, 500, 1000, 1500, 2000}) {
        m.write(Register::I2tLevel, static_cast<std::uint8_t>(I2tLevelToRaw(milliamps)));
        const double driveLevel = firmware::i2tLevelMilliamps(m.read(firmware::I2tLevelRaw));
        EXPECT_LE(driveLevel, milliamps + 1e-9) << "I2T level " << milliamps;
        EXPECT_GT(driveLevel, milliamps - 1000.0 / firmware::I2tRawPerAmp) << "I2T level " << milliamps;
    }
}

TEST(RegisterMapAgreement, TheProgramsOrderBytesSwitchTheDriveOnAndRestartIt)
{
    DriveModel m;
    EXPECT_FALSE(DriveIsOn(m.read(Register::Status)));
    m.write(Register::TurnOn, TurnOnCode);
    EXPECT_TRUE(m.on());
    EXPECT_TRUE(DriveIsOn(m.read(Register::Status)));
    EXPECT_EQ(StatusText(m.read(Register::Status)), "Drive OK & ON");
    m.write(Register::Reset, ResetCode);
    EXPECT_FALSE(m.responsive());
}

TEST(RegisterMapAgreement, ReadingsTheProgramConvertsSayWhatTheDriveMeasures)
{
    for (const int hertz : {20, 50, 100}) {
        const DriveModel m = turningAt(hertz);
        ASSERT_NEAR(m.frequencyHz(), hertz, 1e-6);
        // The program waits for a speed by its count: the count the drive shows at that speed.
        EXPECT_EQ(m.read(Register::FrequencyReading), FrequencyReadingTarget(hertz)) << hertz << " Hz";
        // Current: within half a count of the drive's own, one count being 21 mA.
        EXPECT_NEAR(CurrentFromReading(m.read(Register::DcLinkCurrent)), m.currentMilliamps(),
                    firmware::MilliampsPerCount / 2)
            << hertz << " Hz";
        // Turning, neither rest check reads 0.
        EXPECT_NE(m.read(Register::RestFirst), 0) << hertz << " Hz";
        EXPECT_NE(m.read(Register::RestSecond), 0) << hertz << " Hz";
    }

    DriveModel m = turningAt(50);
    m.write(Register::FrequencyCommand, 0);
    run(m, 10.0);
    EXPECT_EQ(m.read(Register::RestFirst), 0);
    EXPECT_EQ(m.read(Register::RestSecond), 0);
    EXPECT_EQ(CurrentFromReading(m.read(Register::DcLinkCurrent)), 0);
}

TEST(RegisterMapAgreement, TheHeatsinkReadingIsTheDrivesTemperature)
{
    DriveModel m;
    for (int raw = 106; raw <= 151; ++raw) {
        m.setHeatsinkRaw(raw);
        EXPECT_EQ(TemperatureFromReading(m.read(Register::HeatsinkTemperature)), std::lround(m.heatsinkTemperature()))
            << "raw " << raw;
    }
}

TEST(RegisterMapAgreement, EachFaultTheDriveLatchesShowsAsItsOwnStatusText)
{
    const struct {
        std::uint8_t bit;
        const char* text;
    } faults[] = {
        {firmware::OvertempBit, "HEATSINK OVERTEMP"},       {firmware::UndervoltageBit, "Udc Undervoltage"},
        {firmware::OvervoltageBit, "Udc Overvoltage"},      {firmware::I2tBit, "I2T Fault"},
        {firmware::ShortCircuitBit, "SHORT CIRCUIT FAULT"},
    };
    for (const auto& f : faults) {
        DriveModel m;
        m.setStatusByte(f.bit);
        EXPECT_EQ(StatusText(m.read(Register::Status)), f.text) << "bit mask " << int{f.bit};
        EXPECT_FALSE(DriveIsOn(m.read(Register::Status))) << "bit mask " << int{f.bit};
    }
    // A trip of the drive's own: the heatsink over the limit the program set.
    DriveModel m;
    m.write(Register::TurnOn, TurnOnCode);
    m.write(Register::TemperatureLimit, static_cast<std::uint8_t>(TemperatureLimitToRaw(40)));
    m.setHeatsinkRaw(TemperatureLimitToRaw(41) + 1);
    m.advance(Step);
    EXPECT_EQ(StatusText(m.read(Register::Status)), "HEATSINK OVERTEMP");
}

} // namespace
} // namespace kestra::sim
