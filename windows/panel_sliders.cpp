/*
 * Holds one row per panel slider: its register, the conversions from position to register value
 * and back, and the words that describe a position. Callers take the whole table from
 * panelSliderActions() or a single row by name from panelSliderAction().
 */
#include "windows/panel_sliders.h"

#include "drive/register_map.h"

#include <array>
#include <cstring>

namespace kestra::windows {

// Declared ahead, and outside the unnamed namespace, because the table needs its address before
// the definition further down, which has external linkage.
QString rampRateWords(int position);

namespace {

// Positions inside every slider's range fit an Integer.
Integer asInteger(double position) { return static_cast<Integer>(position); }
Integer unchanged(Integer reading) { return reading; }
// The cast drops the fraction before the snap, so 59.9 is snapped as 59.
Integer snapped(double position) { return SnapOutputFrequency(asInteger(position)); }
Integer temperatureLimit(double position) { return TemperatureLimitToRaw(asInteger(position)); }
Integer i2tLevel(double position) { return I2tLevelToRaw(asInteger(position)); }

// Both numbers appear only when the snap changes the position, so the words tell what is sent as
// well as where the slider stands.
QString outputFrequency(int position)
{
    const Integer sent = snapped(position);
    return sent == position ? QStringLiteral("%1 Hz").arg(position)
                            : QStringLiteral("%1 Hz, sent as %2 Hz").arg(position).arg(sent);
}

QString pwmFrequency(int position)
{
    return PwmSelectFromSlider(position) == 1 ? QStringLiteral("5 kHz") : QStringLiteral("10 kHz");
}

QString lockoutTime(int position)
{
    return LockoutSelectFromSlider(position) == 1 ? QStringLiteral("1600 ns") : QStringLiteral("800 ns");
}

// A position outside 0 to 3 gives an empty text instead of reading past the array.
QString motorVoltage(int position)
{
    static const char* const Volts[] = {"110 V", "147 V", "195 V", "220 V"};
    return position >= 0 && position <= 3 ? QString::fromLatin1(Volts[position]) : QString();
}

QString temperatureLimitWords(int position) { return QStringLiteral("Temperature limit %1").arg(position); }

QString i2tLevelWords(int position) { return QStringLiteral("%1 mA").arg(position); }

// RampRate must stay in the first row and the count at seven: PanelControls::of() checks both and
// ends the program otherwise.
constexpr std::array<PanelSliderAction, 7> Actions{{
    {"Slider1", Register::RampRate, asInteger, unchanged, false, false, rampRateWords},
    {"Slider2", Register::FrequencyCommand, snapped, unchanged, true, false, outputFrequency},
    {"Slider3", Register::PwmSelect, PwmSelectFromSlider, PwmSliderFromSelect, false, false, pwmFrequency},
    {"Slider4", Register::LockoutSelect, LockoutSelectFromSlider, LockoutSliderFromSelect, false, true, lockoutTime},
    {"Slider5", Register::MotorVoltageSelect, asInteger, unchanged, false, false, motorVoltage},
    {"Slider6", Register::TemperatureLimit, temperatureLimit, TemperatureLimitFromRaw, false, false,
     temperatureLimitWords},
    {"Slider7", Register::I2tLevel, i2tLevel, I2tLevelFromRaw, false, false, i2tLevelWords},
}};

} // namespace

QString rampRateWords(int position) { return QStringLiteral("Ramp rate %1 (2 MIN to 15 MAX)").arg(position); }

std::span<const PanelSliderAction> panelSliderActions() { return Actions; }

// Compares characters, not pointers, so an equal string from elsewhere finds its row; an unknown
// name gives a null pointer, which the caller must test for.
const PanelSliderAction* panelSliderAction(const char* slider)
{
    for (const auto& a : Actions)
        if (std::strcmp(a.slider, slider) == 0)
            return &a;
    return nullptr;
}

} // namespace kestra::windows
