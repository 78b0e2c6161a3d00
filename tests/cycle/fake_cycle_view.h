#pragma once
// A cycle window without widgets: settings from members, every caption and
// text kept in order, and hooks a test uses to act at a given point of a run.
#include "cycle/cycle_view.h"

#include <QList>
#include <QStringList>
#include <functional>

namespace kestra::cycle::test {

struct FakeCycleView : CycleView {
    // The window's start values, unless a test changes them.
    QString times[5] = {{}, "2", "5", "3", "5"};
    QString speeds[5] = {{}, {}, "50", {}, "45"};
    QString directions[5] = {{}, {}, "CCW", {}, "CW"};
    Integer acceleration = 15;
    Integer deceleration = 3;

    QStringList stopCaptions, statusCaptions, currents, temperatures, frequencies, statusTexts;
    QList<bool> inProgress, silences, timedPhases;
    QList<int> phases;
    int panelReturns = 0;
    int refusals = 0;
    int timeReads[5] = {};
    int callsAfterSeal = 0;
    bool sealed = false; // from here on nothing may reach the window

    std::function<void(int phase, int nth)> onPhaseTime; // after phase k's time text is read for the nth time
    std::function<void(int phase)> onDirection;
    std::function<void(int phase, bool timed)> onPhase; // after the window is told the phase
    std::function<void()> onFrequency;
    std::function<void()> onTemperature;

    QString phaseTimeText(int k) const override
    {
        auto* self = const_cast<FakeCycleView*>(this);
        self->touch();
        const int nth = ++self->timeReads[k];
        if (onPhaseTime)
            onPhaseTime(k, nth);
        return times[k];
    }
    QString speedText(int k) const override { return speeds[k]; }
    QString directionText(int k) const override
    {
        if (onDirection)
            onDirection(k);
        return directions[k];
    }
    Integer accelerationSetting() const override { return acceleration; }
    Integer decelerationSetting() const override { return deceleration; }
    void setStopButtonCaption(const QString& c) override { touch(), stopCaptions << c; }
    void setStatusCaption(const QString& c) override { touch(), statusCaptions << c; }
    void showCurrentText(const QString& t) override { touch(), currents << t; }
    void showTemperatureText(const QString& t) override
    {
        touch(), temperatures << t;
        if (onTemperature)
            onTemperature();
    }
    void showFrequencyText(const QString& t) override
    {
        touch(), frequencies << t;
        if (onFrequency)
            onFrequency();
    }
    void returnToPanel() override { touch(), ++panelReturns; }
    void showRunRefused() override { ++refusals; }
    void showRunInProgress(bool on) override { touch(), inProgress << on; }
    void showPhase(int phase, std::optional<std::chrono::steady_clock::time_point> endsAt) override
    {
        touch(), phases << phase, timedPhases << endsAt.has_value();
        if (onPhase)
            onPhase(phase, endsAt.has_value());
    }
    void showStatusText(const QString& t) override { touch(), statusTexts << t; }
    void showDriveSilent(bool silent) override { touch(), silences << silent; }

private:
    void touch()
    {
        if (sealed)
            ++callsAfterSeal;
    }
};

} // namespace kestra::cycle::test
