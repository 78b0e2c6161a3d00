#pragma once
#include "drive/integer.h"

#include <QString>

#include <span>

namespace kestra::windows {

// What each parameter slider of the panel stands for: its register, the
// value written for a position, and the position shown for a reading.
struct PanelSliderAction {
    const char* slider;
    Integer address;
    Integer (*valueFor)(double position);
    Integer (*positionFor)(Integer reading);
    // The output frequency shows its snapped value before the write.
    bool showValueBeforeWrite;
    // The lock-out thumb goes to its low end first, then up if the drive says so.
    bool lowEndFirst;
    // What a position stands for in the drive's units, as the operator reads it.
    QString (*words)(int position);
};

std::span<const PanelSliderAction> panelSliderActions();
// A ramp rate slider's position in words, on the panel and in the cycle window alike.
QString rampRateWords(int position);
const PanelSliderAction* panelSliderAction(const char* slider);

} // namespace kestra::windows
