#pragma once
#include "simulator/firmware_registers.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestra::sim {

// The drive's firmware as the line sees it: 64 one-byte registers
// (firmware_registers.h) over a small motor and heatsink model that advances
// in fixed steps. Pure: it keeps no clock of its own, the caller says how
// much time has passed.
class DriveModel {
public:
    // Physical constants of the model (documented in --help as well).
    static constexpr double RampHzPerSecondPerStep = 10.0; // register 20 = r gives r*10 Hz/s
    static constexpr int SlowestRamp = 2;
    static constexpr int FastestRamp = 15;
    static constexpr double CoastHzPerSecond = 20.0; // switched off, the motor runs down
    static constexpr double MaxFrequencyHz = 100.0;
    static constexpr double SettleSeconds = 0.2;           // the speed's trail reads 0 this long after it
    static constexpr double MilliampsPerHz = 10.0;         // load current at steady speed
    static constexpr double MilliampsPerHzPerSecond = 4.0; // extra current while ramping
    static constexpr double AmbientTemperature = 8.9;      // heatsink scale 0..100; raw 110
    static constexpr double HeatingPerAmpSquared = 1.0;    // scale units per second per A^2
    static constexpr double CoolingSeconds = 60.0;         // time constant toward ambient
    static constexpr double I2tTripSeconds = 3.0;          // current above the level this long trips
    static constexpr double RestartSeconds = 1.0;          // a reset leaves the drive deaf this long

    // Status bits of the status byte.
    static constexpr std::uint8_t OnBit = firmware::OnBit;
    static constexpr std::uint8_t OvertempBit = firmware::OvertempBit;
    static constexpr std::uint8_t UndervoltageBit = firmware::UndervoltageBit;
    static constexpr std::uint8_t OvervoltageBit = firmware::OvervoltageBit;
    static constexpr std::uint8_t I2tBit = firmware::I2tBit;
    static constexpr std::uint8_t ShortCircuitBit = firmware::ShortCircuitBit;

    DriveModel();

    // What the firmware does with a write from the line.
    void write(int address, std::uint8_t value);
    // The value the firmware answers a read with.
    std::uint8_t read(int address) const;
    void advance(double seconds);

    // While the microcontroller restarts it neither answers nor takes writes.
    bool responsive() const { return restartLeft_ <= 0.0; }
    void powerCycle();

    // Fault injection: the value holds until released, whatever the model says.
    void pin(int address, std::uint8_t value);
    void release(int address);
    void releaseAll();
    void setStatusByte(std::uint8_t value);
    void setStatusBit(int bit, bool set);
    void setHeatsinkRaw(int raw);
    // A load whose inertia lets the motor slow down no faster than this,
    // whatever the ramp rate, switched on or coasting; speeding up is as
    // modelled. 0 (or less): off. It outlasts a reset: the load is no part of
    // the drive.
    void setDecelerationLimit(double hzPerSecond) { decelerationLimit_ = hzPerSecond > 0.0 ? hzPerSecond : 0.0; }
    double decelerationLimit() const { return decelerationLimit_; }

    static bool derived(int address); // measured registers that writes from the line cannot change

    double frequencyHz() const { return frequency_; }
    double currentMilliamps() const { return current_; }
    double heatsinkTemperature() const { return temperature_; }
    bool on() const { return on_; }
    int directionChangeWarnings() const { return directionWarnings_; }
    // Things worth telling the operator (trips, direction changes), oldest first.
    std::vector<std::string> takeEvents();

private:
    void loadDefaults();
    void trip(std::uint8_t bit, const std::string& why);
    void updateMeasurements();
    double rampRate() const;

    std::array<std::uint8_t, firmware::RegisterCount> registers_{};
    std::array<std::optional<std::uint8_t>, firmware::RegisterCount> pins_{};
    bool on_ = false;
    std::uint8_t faults_ = 0;  // latched fault bits of register 2
    std::uint8_t lowBits_ = 0; // bits 0 and 1 of register 2, only ever injected
    double frequency_ = 0.0;
    double acceleration_ = 0.0;
    double current_ = 0.0;
    double temperature_ = AmbientTemperature;
    double restSeconds_ = SettleSeconds; // time since the motor stopped
    double overI2tSeconds_ = 0.0;
    double restartLeft_ = 0.0;
    double decelerationLimit_ = 0.0; // Hz/s; 0: none
    int directionWarnings_ = 0;
    std::vector<std::string> events_;
};

} // namespace kestra::sim
