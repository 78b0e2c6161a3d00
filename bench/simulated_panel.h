#pragma once
#include "exchange/drive_session.h"
#include "simulator/drive_simulator.h"
#include "windows/panel_window.h"

#include <memory>

namespace kestra::bench {

// The program's control panel on COM1 with a quiet drive simulator behind
// it: what every bench table measures against.
class SimulatedPanel {
public:
    SimulatedPanel();

    // Starts the simulator and opens the panel's line; false after saying
    // why on stderr.
    bool open();

    sim::DriveSimulator& simulator() { return simulator_; }
    windows::PanelWindow& panel() { return *panel_; }

private:
    sim::DriveSimulator simulator_;
    // Made in open(), once KESTRA_COM1 names the simulator's device.
    std::unique_ptr<DriveSession> session_;
    std::unique_ptr<windows::PanelWindow> panel_;
};

} // namespace kestra::bench
