#pragma once
#include "windows/panel_sliders.h"

#include <array>

class QLineEdit;
class QPushButton;

namespace kestra::windows {

class DefinedWindow;
class Slider;

// A parameter slider of the panel with what it stands for.
struct PanelSlider {
    const PanelSliderAction* action;
    Slider* control;
};

// The panel's controls, found once as the panel is built from its table: a name the
// table does not hold ends the program at the first panel built, not at the first
// click that needs it. The table's names stay the controls' object names.
struct PanelControls {
    QPushButton* turnOn;     // Command1, TURN ON
    QPushButton* refresh;    // Command2, REFRESH SCREEN
    QPushButton* exit;       // Command3, EXIT
    QPushButton* read;       // Command4, RD
    QPushButton* write;      // Command5, WR
    QPushButton* resetMicro; // Command6, RESET MICRO
    QPushButton* goCycle;    // Command7, GO CYCLE

    QLineEdit* address;     // Text1, ADD
    QLineEdit* status;      // Text2, DRIVE STATUS
    QLineEdit* data;        // Text3, DAT (also where a run shows the output frequency)
    QLineEdit* current;     // Text4, the DC-link current
    QLineEdit* temperature; // Text5, the heatsink temperature

    // Slider1 to Slider7, in the order of panelSliderActions().
    std::array<PanelSlider, 7> sliders;
    // Slider1: TURN ON sends its position after the drive is on.
    const PanelSlider& acceleration() const { return sliders[0]; }

    static PanelControls of(const DefinedWindow& panel);
};

} // namespace kestra::windows
