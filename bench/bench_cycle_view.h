#pragma once
#include "cycle/cycle_view.h"

#include <QString>
#include <array>

namespace kestra::bench {

// The cycle window as the sequencer sees it, filled in as an operator
// would: short phases, so a run passes through all four many times.
class BenchCycleView : public cycle::CycleView {
public:
    QString phaseTimeText(int phase) const override;
    QString speedText(int phase) const override;
    QString directionText(int phase) const override;
    Integer accelerationSetting() const override;
    Integer decelerationSetting() const override;

    void setStopButtonCaption(const QString& caption) override { stopCaption = caption; }
    void setStatusCaption(const QString& caption) override { statusCaption = caption; }
    void showCurrentText(const QString& text) override { current = text; }
    void showTemperatureText(const QString& text) override { temperature = text; }
    void showFrequencyText(const QString& text) override;
    void returnToPanel() override { returned = true; }
    void showRunRefused() override {}

    QString stopCaption, statusCaption, current, temperature, frequency;
    int readouts = 0;
    bool returned = false;
};

} // namespace kestra::bench
