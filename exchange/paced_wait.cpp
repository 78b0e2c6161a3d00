#include "exchange/paced_wait.h"

#include "exchange/deadline_timer.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace kestra {

void WaitsEnding::abandon()
{
    abandoned_ = true;
    // A wait asleep in its round wakes and sees the end.
    if (running_ > 0)
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
}

MovingDeadlineWait::MovingDeadlineWait(std::function<WaitClock::time_point()> deadline, WaitsEnding* ending)
    : deadline_(std::move(deadline)), ending_(ending)
{
}

bool MovingDeadlineWait::run()
{
    if (abandoned())
        return false;
    // Fires at the deadline itself, never before it, so the rounds dispatch
    // events up to the last moment and the wait ends when it wakes. Each
    // round sleeps until something happens and handles it; nothing has to
    // be posted to end the wait, which would cost a wake-up of its own.
    DeadlineTimer& timer = DeadlineTimer::ofThisThread();
    timer.enter(this);
    running_ = true;
    if (ending_)
        ++ending_->running_;
    for (auto deadline = deadline_(); !abandoned() && WaitClock::now() < deadline; deadline = deadline_()) {
        timer.setDeadline(this, deadline);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    if (ending_)
        --ending_->running_;
    running_ = false;
    const bool timedOut = !abandoned() && timer.firedFor(this);
    timer.leave();
    return timedOut;
}

void MovingDeadlineWait::reconsider()
{
    if (!running_)
        return;
    // The round that handles this ends with it and the wait asks its deadline
    // again; one still ahead moves the timer now, in case this is a wait
    // beneath a wait begun by another event of the same round.
    const auto deadline = deadline_();
    if (!abandoned() && WaitClock::now() < deadline)
        DeadlineTimer::ofThisThread().setDeadline(this, deadline);
}

void pacedWait(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(milliseconds);
    MovingDeadlineWait wait([deadline] { return deadline; });
    wait.run();
}

} // namespace kestra
