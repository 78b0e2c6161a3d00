#include "simulator/drive_model.h"

#include "drive/drive_codes.h"
#include "drive/register_map.h"

#include <algorithm>
#include <cmath>

namespace kestra::sim {
namespace {

struct Default {
    int address;
    std::uint8_t value;
};
// Power-on values; every register not listed starts at 0.
constexpr Default PowerOnValues[] = {
    {Register::DcLinkCurrent, 212},    {Register::RampRate, 15}, {Register::LockoutSelect, 0},
    {Register::MotorVoltageSelect, 3}, {Register::PwmSelect, 0}, {Register::HeatsinkTemperature, 110},
    {Register::TemperatureLimit, 144}, {Register::Direction, 0}, {Register::I2tLevel, 141},
};

constexpr int DerivedRegisters[] = {Register::RestFirst,        Register::RestSecond,    Register::Status,
                                    Register::FrequencyReading, Register::DcLinkCurrent, Register::HeatsinkTemperature};

std::uint8_t clampByte(double v) { return static_cast<std::uint8_t>(std::clamp(std::nearbyint(v), 0.0, 255.0)); }

double approach(double from, double to, double step)
{
    if (from < to)
        return std::min(to, from + step);
    return std::max(to, from - step);
}

} // namespace

DriveModel::DriveModel() { loadDefaults(); }

bool DriveModel::derived(int address)
{
    return std::find(std::begin(DerivedRegisters), std::end(DerivedRegisters), address) != std::end(DerivedRegisters);
}

void DriveModel::loadDefaults()
{
    registers_.fill(0);
    for (const auto& d : PowerOnValues)
        registers_[d.address] = d.value;
    pins_.fill(std::nullopt);
    on_ = false;
    faults_ = 0;
    lowBits_ = 0;
    // The output stage restarts with the controller, so the motor counts as stopped.
    frequency_ = 0.0;
    acceleration_ = 0.0;
    restSeconds_ = SettleSeconds;
    overI2tSeconds_ = 0.0;
    updateMeasurements();
}

void DriveModel::powerCycle()
{
    on_ = false;
    restartLeft_ = RestartSeconds;
    events_.push_back("drive restarting: silent for 1 s");
}

void DriveModel::write(int address, std::uint8_t value)
{
    if (address < 0 || address > 63 || !responsive())
        return;
    if (derived(address))
        return; // measured values: the firmware overwrites them anyway
    switch (address) {
    case Register::FrequencyCommand:
        value = std::min<std::uint8_t>(value, static_cast<std::uint8_t>(MaxFrequencyHz));
        break;
    case Register::TurnOn:
        if (value == TurnOnCode) {
            if (faults_ == 0)
                on_ = true;
            else
                events_.push_back("turn-on refused: a fault is latched until reset");
        } else {
            on_ = false;
        }
        break;
    case Register::Reset:
        if (value == ResetCode)
            powerCycle();
        break;
    case Register::Direction:
        if ((value != 0) != (registers_[Register::Direction] != 0) && frequency_ > 0.0) {
            ++directionWarnings_;
            events_.push_back("warning: direction changed while turning at " +
                              std::to_string(static_cast<int>(std::lround(frequency_))) + " Hz");
        }
        break;
    default:
        break;
    }
    registers_[address] = value;
    updateMeasurements();
}

std::uint8_t DriveModel::read(int address) const
{
    if (address < 0 || address > 63)
        return 0;
    if (pins_[address])
        return *pins_[address];
    if (address == Register::Status)
        return static_cast<std::uint8_t>(faults_ | lowBits_ | (on_ ? OnBit : 0));
    return registers_[address];
}

double DriveModel::rampRate() const
{
    const int r = std::clamp<int>(registers_[Register::RampRate], SlowestRamp, FastestRamp);
    return r * RampHzPerSecondPerStep;
}

void DriveModel::advance(double seconds)
{
    if (restartLeft_ > 0.0) {
        restartLeft_ -= seconds;
        if (restartLeft_ <= 0.0) {
            restartLeft_ = 0.0;
            loadDefaults();
            events_.push_back("drive back after restart: defaults, off");
        }
        return;
    }
    const double before = frequency_;
    if (on_)
        frequency_ = approach(frequency_, registers_[Register::FrequencyCommand], rampRate() * seconds);
    else
        frequency_ = approach(frequency_, 0.0, CoastHzPerSecond * seconds);
    acceleration_ = seconds > 0.0 ? (frequency_ - before) / seconds : 0.0;
    restSeconds_ = frequency_ > 0.0 ? 0.0 : restSeconds_ + seconds;

    current_ = on_ ? MilliampsPerHz * frequency_ + MilliampsPerHzPerSecond * std::abs(acceleration_) : 0.0;
    const double amps = current_ / 1000.0;
    temperature_ +=
        (HeatingPerAmpSquared * amps * amps - (temperature_ - AmbientTemperature) / CoolingSeconds) * seconds;

    const double i2tLevel = (registers_[Register::I2tLevel] - I2tRawZero) * 1000.0 / I2tRawPerAmp;
    if (current_ > i2tLevel)
        overI2tSeconds_ += seconds;
    else
        overI2tSeconds_ = std::max(0.0, overI2tSeconds_ - seconds);

    updateMeasurements();
    if (on_ && registers_[Register::HeatsinkTemperature] > registers_[Register::TemperatureLimit])
        trip(OvertempBit, "heatsink over its limit");
    if (on_ && overI2tSeconds_ >= I2tTripSeconds)
        trip(I2tBit, "I2T: current over its level too long");
}

void DriveModel::trip(std::uint8_t bit, const std::string& why)
{
    faults_ |= bit;
    on_ = false;
    events_.push_back("trip: " + why + "; drive off");
}

void DriveModel::updateMeasurements()
{
    const bool turning = frequency_ > 0.0;
    const std::uint8_t speed = turning ? std::max<std::uint8_t>(1, clampByte(frequency_)) : 0;
    registers_[Register::RestFirst] = speed;
    registers_[Register::RestSecond] = turning ? speed : (restSeconds_ < SettleSeconds ? 1 : 0);
    registers_[Register::FrequencyReading] = clampByte(frequency_ / HzPerCount);
    registers_[Register::DcLinkCurrent] = clampByte(CurrentZeroRaw - current_ / MilliampsPerCount);
    registers_[Register::HeatsinkTemperature] = clampByte(TemperatureRawZero + temperature_ * TemperatureRawPerUnit);
}

void DriveModel::pin(int address, std::uint8_t value)
{
    if (address >= 0 && address < 64)
        pins_[address] = value;
}

void DriveModel::release(int address)
{
    if (address >= 0 && address < 64)
        pins_[address].reset();
}

void DriveModel::releaseAll() { pins_.fill(std::nullopt); }

void DriveModel::setStatusByte(std::uint8_t value)
{
    // Injected faults latch like real ones; the on bit follows as given.
    faults_ = value & (OvertempBit | UndervoltageBit | OvervoltageBit | I2tBit | ShortCircuitBit);
    lowBits_ = value & 3;
    on_ = (value & OnBit) != 0;
}

void DriveModel::setStatusBit(int bit, bool set)
{
    if (bit < 0 || bit > 7)
        return;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    const std::uint8_t current = read(Register::Status);
    setStatusByte(set ? (current | mask) : (current & ~mask));
}

void DriveModel::setHeatsinkRaw(int raw)
{
    temperature_ = (raw - TemperatureRawZero) / TemperatureRawPerUnit;
    updateMeasurements();
}

std::vector<std::string> DriveModel::takeEvents()
{
    std::vector<std::string> out;
    out.swap(events_);
    return out;
}

} // namespace kestra::sim
