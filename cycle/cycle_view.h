#pragma once
#include "drive/integer.h"

#include <QString>

#include <chrono>
#include <optional>

namespace kestra::cycle {

// Everything the sequencer sees of the windows. Settings are asked for at the
// moment they are used, so an edit made during a run counts at its next read.
class CycleView {
public:
    virtual ~CycleView() = default;

    // Phase k's duration text in seconds, k = 1 to 4.
    virtual QString phaseTimeText(int phase) const = 0;
    // Speed text in Hz and direction text of a running phase, 2 or 4.
    virtual QString speedText(int phase) const = 0;
    virtual QString directionText(int phase) const = 0;
    // Slider positions, ramp rates for a speed-up and a slow-down.
    virtual Integer accelerationSetting() const = 0;
    virtual Integer decelerationSetting() const = 0;

    virtual void setStopButtonCaption(const QString& caption) = 0;
    virtual void setStatusCaption(const QString& caption) = 0;

    // The live readouts, shown on the control panel.
    virtual void showCurrentText(const QString& text) = 0;
    virtual void showTemperatureText(const QString& text) = 0;
    virtual void showFrequencyText(const QString& text) = 0;

    // Hides the cycle window, then shows the control panel.
    virtual void returnToPanel() = 0;

    // A RUN click while a run is in progress was turned away; the running
    // run is not touched, so the window says so where it sees fit.
    virtual void showRunRefused() = 0;

    // Whether a run is in progress: from the RUN click until the run is over.
    virtual void showRunInProgress(bool /*inProgress*/) {}
    // The phase running now (0 when none) and when its timed wait ends; while the
    // phase is still reaching its speed, `endsAt` is unset.
    virtual void showPhase(int /*phase*/, std::optional<std::chrono::steady_clock::time_point> /*endsAt*/) {}
    // The status the run read from the drive at its start, or NO ANSWER when a
    // later read got none; for the panel's status box.
    virtual void showStatusText(const QString& /*text*/) {}
    // The run's reads get no answer (true) or answers again (false); its wait then
    // lasts until the drive answers or the wait's bound, and the window says why.
    virtual void showDriveSilent(bool /*silent*/) {}
};

} // namespace kestra::cycle
