#pragma once
#include "cycle/phase_timer.h"

#include <QTimer>
#include <functional>

namespace kestra::cycle {

// The phase timer on a repeating precise QTimer. An interval of 0 never
// ticks, started or not, as the window's timers start out.
class QtPhaseTimer : public PhaseTimer {
public:
    explicit QtPhaseTimer(std::function<void()> onTick = {});

    void setTickHandler(std::function<void()> onTick);
    void setInterval(int milliseconds) override;
    void start() override;
    void stop() override;

    bool started() const { return started_; }
    int interval() const { return interval_; }

private:
    void apply();

    QTimer timer_;
    std::function<void()> onTick_;
    int interval_ = 0;
    bool started_ = false;
};

} // namespace kestra::cycle
