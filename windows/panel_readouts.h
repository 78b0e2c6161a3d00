#pragma once
#include "windows/live_readouts.h"

class QLineEdit;

namespace kestra::windows {

struct PanelControls;

// The panel's readout boxes: DRIVE STATUS, the current, the temperature, and the data
// box where a run shows the output frequency. A box that shows no answer explains it.
class PanelReadouts : public LiveReadouts {
public:
    explicit PanelReadouts(const PanelControls& controls);

    void showStatus(const QString& text) override;
    void showCurrent(const QString& text) override;
    void showTemperature(const QString& text) override;
    void showFrequency(const QString& text) override;

private:
    QLineEdit* status_;
    QLineEdit* current_;
    QLineEdit* temperature_;
    QLineEdit* frequency_;
};

} // namespace kestra::windows
