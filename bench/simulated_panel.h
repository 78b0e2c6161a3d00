#pragma once
#include "simulated_session.h"
#include "windows/panel_window.h"

#include <memory>

namespace kestra::bench {

// The program's control panel on COM1 with a quiet drive simulator behind
// it: what every bench table measures against. The same simulated session
// the tests stand on.
class SimulatedPanel {
public:
    ~SimulatedPanel();

    // Starts the simulator and opens the panel's line; false after saying
    // why on stderr.
    bool open();

    sim::DriveSimulator& simulator() { return drive_.simulator(); }
    windows::PanelWindow& panel() { return *panel_; }

private:
    test::SimulatedSession drive_;
    // Made in open(), on the session once it is open.
    std::unique_ptr<windows::PanelWindow> panel_;
};

} // namespace kestra::bench
