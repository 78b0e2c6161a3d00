#include "bench/simulated_panel.h"

#include <cstdio>
#include <string>

namespace kestra::bench {

// The panel goes before the session it stands on.
SimulatedPanel::~SimulatedPanel() { panel_.reset(); }

bool SimulatedPanel::open()
{
    std::string error;
    if (!drive_.open(&error)) {
        std::fprintf(stderr, "kestra-bench: %s\n", error.c_str());
        return false;
    }
    panel_ = std::make_unique<windows::PanelWindow>(drive_.session());
    return true;
}

} // namespace kestra::bench
