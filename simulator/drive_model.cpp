/*
 * Turns register writes and elapsed time into the bytes a drive would answer with. write() stores
 * a value and acts on the few registers that switch, restart or reverse the drive; advance() then
 * moves frequency, current, temperature and overload time on by one step. updateMeasurements()
 * converts these into raw register bytes, which read() returns. On state and faults are kept
 * outside the register array and joined into Status on reading. Pinned values cover a register for
 * read() alone; the model's own sums and trip checks use the registers beneath.
 */
#include "simulator/drive_model.h"

#include "simulator/firmware_scales.h"

#include <algorithm>
#include <cmath>

namespace kestra::sim {

using namespace firmware;

namespace {

struct Default {
    int address;
    std::uint8_t value;
};
// Power-on values; every register not listed starts at 0.
constexpr Default PowerOnValues[] = {
    {LinkCurrentRaw, 212}, {RampStep, 15},          {LockoutSelect, 0}, {MotorVoltageSelect, 3}, {PwmSelect, 0},
    {HeatsinkRaw, 110},    {HeatsinkLimitRaw, 144}, {RotationSense, 0}, {I2tLevelRaw, 141},
};

constexpr int DerivedRegisters[] = {MotorSpeed,           MotorSpeedTrail, Status,
                                    OutputFrequencyCount, LinkCurrentRaw,  HeatsinkRaw};

// Stops exactly at the target instead of swinging past it: from 49.5 to 50 with a step of 1 gives
// 50, not 50.5.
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

// Leaves temperature_ alone, so a hot heatsink is still hot after a restart. Pins are dropped, so
// injected values end here, as do latched faults.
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

// Starts the countdown only; the registers keep their old values until advance() has used it up
// and calls loadDefaults().
void DriveModel::powerCycle()
{
    on_ = false;
    restartLeft_ = RestartSeconds;
    events_.push_back("drive restarting: silent for 1 s");
}

void DriveModel::write(int address, std::uint8_t value)
{
    if (address < 0 || address >= RegisterCount || !responsive())
        return;
    if (derived(address))
        return; // measured values: the firmware overwrites them anyway
    switch (address) {
    case FrequencySetpoint:
        value = std::min<std::uint8_t>(value, static_cast<std::uint8_t>(MaxFrequencyHz));
        break;
    case SwitchOn:
        // Any other value switches off. A refused turn-on leaves on_ as it was, yet its value is
        // still stored below.
        if (value == TurnOnOrder) {
            if (faults_ == 0)
                on_ = true;
            else
                events_.push_back("turn-on refused: a fault is latched until reset");
        } else {
            on_ = false;
        }
        break;
    case Restart:
        if (value == RestartOrder)
            powerCycle();
        break;
    case RotationSense:
        // Has to run before the register is overwritten. Values count as zero or non-zero, so
        // going from 1 to 2 is no change of direction.
        if ((value != 0) != (registers_[RotationSense] != 0) && frequency_ > 0.0) {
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
    if (address < 0 || address >= RegisterCount)
        return 0;
    if (pins_[address])
        return *pins_[address];
    if (address == Status)
        return static_cast<std::uint8_t>(faults_ | lowBits_ | (on_ ? OnBit : 0));
    return registers_[address];
}

double DriveModel::rampRate() const
{
    // Out-of-range steps are clamped when used, not when written: 0 ramps at 2 * 10 = 20 Hz/s, 200
    // at 150 Hz/s.
    const int r = std::clamp<int>(registers_[RampStep], SlowestRamp, FastestRamp);
    return r * RampHzPerSecondPerStep;
}

void DriveModel::advance(double seconds)
{
    // The motor and heatsink stand still during a restart. Time left over in the step that ends it
    // is not modelled.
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
    const double target = on_ ? registers_[FrequencySetpoint] : 0.0;
    double rate = on_ ? rampRate() : CoastHzPerSecond;
    if (target < frequency_ && decelerationLimit_ > 0.0)
        rate = std::min(rate, decelerationLimit_);
    frequency_ = approach(frequency_, target, rate * seconds);
    acceleration_ = seconds > 0.0 ? (frequency_ - before) / seconds : 0.0;
    restSeconds_ = frequency_ > 0.0 ? 0.0 : restSeconds_ + seconds;

    // At a steady 50 Hz this is 500 mA; ramping through 50 Hz at 150 Hz/s adds 600 mA. A coasting
    // motor draws nothing.
    current_ = on_ ? MilliampsPerHz * frequency_ + MilliampsPerHzPerSecond * std::abs(acceleration_) : 0.0;
    const double amps = current_ / 1000.0;
    // Heating and cooling balance at 60 units above ambient for a constant 1 A, since 1 * 1 = 60 /
    // 60.
    temperature_ +=
        (HeatingPerAmpSquared * amps * amps - (temperature_ - AmbientTemperature) / CoolingSeconds) * seconds;

    const double i2tLevel = i2tLevelMilliamps(registers_[I2tLevelRaw]);
    // Time below the level pays back time above it: 2 s over and 1 s under leave 1 s on the count.
    if (current_ > i2tLevel)
        overI2tSeconds_ += seconds;
    else
        overI2tSeconds_ = std::max(0.0, overI2tSeconds_ - seconds);

    // The heatsink check compares raw registers, so they must be fresh. A trip there clears on_,
    // which keeps the I2T check from adding a second one in the same step.
    updateMeasurements();
    if (on_ && registers_[HeatsinkRaw] > registers_[HeatsinkLimitRaw])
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
    // A turning motor reads at least 1, however slow, so 0 means standstill.
    const std::uint8_t speed = turning ? std::max<std::uint8_t>(1, registerByte(frequency_)) : 0;
    registers_[MotorSpeed] = speed;
    registers_[MotorSpeedTrail] = turning ? speed : (restSeconds_ < SettleSeconds ? 1 : 0);
    registers_[OutputFrequencyCount] = frequencyCount(frequency_);
    registers_[LinkCurrentRaw] = linkCurrentRaw(current_);
    registers_[HeatsinkRaw] = heatsinkRaw(temperature_);
}

void DriveModel::pin(int address, std::uint8_t value)
{
    if (address >= 0 && address < RegisterCount)
        pins_[address] = value;
}

void DriveModel::release(int address)
{
    if (address >= 0 && address < RegisterCount)
        pins_[address].reset();
}

void DriveModel::releaseAll() { pins_.fill(std::nullopt); }

// Replaces the whole status: faults absent from value are cleared. Unlike trip(), a fault set here
// does not switch the drive off.
void DriveModel::setStatusByte(std::uint8_t value)
{
    // Injected faults latch like real ones; the on bit follows as given.
    faults_ = value & FaultBits;
    lowBits_ = value & 3;
    on_ = (value & OnBit) != 0;
}

void DriveModel::setStatusBit(int bit, bool set)
{
    if (bit < 0 || bit > 7)
        return;
    const auto mask = static_cast<std::uint8_t>(1u << bit);
    const std::uint8_t current = read(Status);
    setStatusByte(set ? (current | mask) : (current & ~mask));
}

void DriveModel::setHeatsinkRaw(int raw)
{
    // Changes the model's temperature, not just the register, so it drifts on from here and can
    // trip a running drive at the next advance().
    temperature_ = heatsinkScale(raw);
    updateMeasurements();
}

std::vector<std::string> DriveModel::takeEvents()
{
    std::vector<std::string> out;
    out.swap(events_);
    return out;
}

} // namespace kestra::sim
