#include "windows/panel_sliders.h"

#include "link/register_map.h"

#include <array>
#include <cstring>

namespace kestra::windows {

namespace {

// Positions inside every slider's range fit an Integer.
Integer asInteger(double position) { return static_cast<Integer>(position); }
Integer unchanged(Integer reading) { return reading; }
Integer snapped(double position) { return SnapOutputFrequency(asInteger(position)); }
Integer temperatureLimit(double position) { return TemperatureLimitToRaw(asInteger(position)); }
Integer i2tLevel(double position) { return I2tLevelToRaw(asInteger(position)); }

constexpr std::array<PanelSliderAction, 7> Actions{{
    {"Slider1", Register::RampRate, asInteger, unchanged, false, false},
    {"Slider2", Register::FrequencyCommand, snapped, unchanged, true, false},
    {"Slider3", Register::PwmSelect, PwmSelectFromSlider, PwmSliderFromSelect, false, false},
    {"Slider4", Register::LockoutSelect, LockoutSelectFromSlider, LockoutSliderFromSelect, false, true},
    {"Slider5", Register::MotorVoltageSelect, asInteger, unchanged, false, false},
    {"Slider6", Register::TemperatureLimit, temperatureLimit, TemperatureLimitFromRaw, false, false},
    {"Slider7", Register::I2tLevel, i2tLevel, I2tLevelFromRaw, false, false},
}};

} // namespace

std::span<const PanelSliderAction> panelSliderActions() { return Actions; }

const PanelSliderAction* panelSliderAction(const char* slider)
{
    for (const auto& a : Actions)
        if (std::strcmp(a.slider, slider) == 0)
            return &a;
    return nullptr;
}

} // namespace kestra::windows
