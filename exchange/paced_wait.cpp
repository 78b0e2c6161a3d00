#include "exchange/paced_wait.h"

#include "exchange/deadline_timer.h"

#include <QEventLoop>

#include <vector>

namespace kestra {

void WaitsEnding::abandon()
{
    abandoned_ = true;
    for (QEventLoop* loop : running_)
        loop->quit();
}

MovingDeadlineWait::MovingDeadlineWait(std::function<WaitClock::time_point()> deadline, WaitsEnding* ending)
    : deadline_(std::move(deadline)), ending_(ending)
{
}

void MovingDeadlineWait::run()
{
    if (abandoned())
        return;
    QEventLoop loop;
    // Fires at the deadline itself, never before it, so the loop dispatches
    // events up to the last moment and the wait ends when it wakes.
    DeadlineTimer& timer = DeadlineTimer::ofThisThread();
    timer.enter(&loop);
    loop_ = &loop;
    if (ending_)
        ending_->running_.push_back(&loop);
    for (auto deadline = deadline_(); !abandoned() && WaitClock::now() < deadline; deadline = deadline_()) {
        timer.setDeadline(&loop, deadline);
        loop.exec();
    }
    if (ending_)
        std::erase(ending_->running_, &loop);
    loop_ = nullptr;
    timer.leave();
}

void MovingDeadlineWait::reconsider()
{
    if (!loop_)
        return;
    // A deadline still ahead only moves the timer: leaving the loop to ask
    // again would cost a round of the event loop for every byte that arrives.
    const auto deadline = deadline_();
    if (abandoned() || WaitClock::now() >= deadline)
        loop_->quit();
    else
        DeadlineTimer::ofThisThread().setDeadline(loop_, deadline);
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
