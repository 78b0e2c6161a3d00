#pragma once
// The cycle window's phase timer on a virtual line's clock: it ticks when
// that clock has reached its next deadline, once per interval, as the
// window's precise timer ticks on the real clock.
#include "cycle/phase_timer.h"
#include "virtual_line.h"

#include <chrono>
#include <functional>

namespace kestra::test {

class VirtualPhaseTimer : public cycle::PhaseTimer {
public:
    VirtualPhaseTimer(VirtualLine& line, std::function<void()> onTick) : line_(line), onTick_(std::move(onTick)) {}

    void setTickHandler(std::function<void()> onTick) { onTick_ = std::move(onTick); }
    bool started() const { return started_; }

    void setInterval(int milliseconds) override
    {
        interval_ = std::chrono::milliseconds(milliseconds);
        due_ = line_.now() + interval_; // a new interval times from now
    }
    void start() override
    {
        started_ = true;
        due_ = line_.now() + interval_;
    }
    void stop() override { started_ = false; }

    // Ticks for every interval the clock has passed since the last tick. An
    // interval of 0 never ticks, as the window's timers start out.
    void timeMoved()
    {
        while (started_ && interval_.count() > 0 && line_.now() >= due_) {
            due_ += interval_;
            onTick_();
        }
    }

private:
    VirtualLine& line_;
    std::function<void()> onTick_;
    std::chrono::milliseconds interval_{0};
    LineClock::TimePoint due_{};
    bool started_ = false;
};

} // namespace kestra::test
