#include "cycle/qt_phase_timer.h"

namespace kestra::cycle {

QtPhaseTimer::QtPhaseTimer(std::function<void()> onTick) : onTick_(std::move(onTick))
{
    // A coarse timer may tick up to 5% early; a phase must never be shorter than its time.
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(false);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (onTick_)
            onTick_();
    });
}

void QtPhaseTimer::setTickHandler(std::function<void()> onTick) { onTick_ = std::move(onTick); }

void QtPhaseTimer::setInterval(int milliseconds)
{
    interval_ = milliseconds;
    apply();
}

void QtPhaseTimer::start()
{
    started_ = true;
    apply();
}

void QtPhaseTimer::stop()
{
    started_ = false;
    apply();
}

void QtPhaseTimer::apply()
{
    // A QTimer at 0 ms would fire at every turn of the event loop; the
    // window's timer at 0 does not tick at all.
    if (started_ && interval_ > 0)
        timer_.start(interval_); // a new interval times from now
    else
        timer_.stop();
}

} // namespace kestra::cycle
