#pragma once

namespace kestra::cycle {

// The cycle window's phase timer: while started it ticks once per interval,
// and the owner routes every tick to the sequencer.
class PhaseTimer {
public:
    virtual ~PhaseTimer() = default;
    virtual void setInterval(int milliseconds) = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace kestra::cycle
