#pragma once
// The cycle window's two timers on a virtual line's clock, as a test's
// fixture times them: the phases and the refusal caption, each tick handed
// to the window that stands at the time (none: the tick is dropped).
#include "virtual_phase_timer.h"
#include "virtual_time.h"

#include "windows/cycle_window.h"

#include <functional>

namespace kestra::test {

class VirtualCycleTimers {
public:
    // Kept until the fixture's clock goes: its hooks call the timers until then.
    VirtualCycleTimers(VirtualLine& line, VirtualTime& time, std::function<cycle::CycleWindow*()> window)
        : phases(line,
                 [window] {
                     if (cycle::CycleWindow* w = window())
                         w->sequencer().Timer2Tick();
                 }),
          refusalShown(line, [window] {
              if (cycle::CycleWindow* w = window())
                  w->RefusalShownTick();
          })
    {
        time.onEveryMove([this] {
            phases.timeMoved();
            refusalShown.timeMoved();
        });
    }
    VirtualCycleTimers(const VirtualCycleTimers&) = delete;
    VirtualCycleTimers& operator=(const VirtualCycleTimers&) = delete;

    VirtualPhaseTimer phases;
    VirtualPhaseTimer refusalShown;
};

} // namespace kestra::test
