#include "exchange/paced_wait.h"

#include "exchange/deadline_timer.h"

#include <QEventLoop>

#include <vector>

namespace kestra {

namespace {

bool abandoned = false;
std::vector<QEventLoop*> runningLoops;

} // namespace

MovingDeadlineWait::MovingDeadlineWait(std::function<WaitClock::time_point()> deadline) : deadline_(std::move(deadline))
{
}

void MovingDeadlineWait::run()
{
    if (abandoned)
        return;
    QEventLoop loop;
    // Fires at the deadline itself, never before it, so the loop dispatches
    // events up to the last moment and the wait ends when it wakes.
    DeadlineTimer& timer = DeadlineTimer::ofThisThread();
    timer.enter(&loop);
    loop_ = &loop;
    runningLoops.push_back(&loop);
    for (auto deadline = deadline_(); !abandoned && WaitClock::now() < deadline; deadline = deadline_()) {
        timer.setDeadline(&loop, deadline);
        loop.exec();
    }
    std::erase(runningLoops, &loop);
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
    if (abandoned || WaitClock::now() >= deadline)
        loop_->quit();
    else
        DeadlineTimer::ofThisThread().setDeadline(loop_, deadline);
}

void pacedWait(int milliseconds)
{
    if (abandoned || milliseconds <= 0)
        return;
    const auto deadline = WaitClock::now() + std::chrono::milliseconds(milliseconds);
    MovingDeadlineWait wait([deadline] { return deadline; });
    wait.run();
}

void abandonAllWaits()
{
    abandoned = true;
    for (QEventLoop* loop : runningLoops)
        loop->quit();
}

bool waitsAbandoned() { return abandoned; }

void allowWaitsAgain() { abandoned = false; }

} // namespace kestra
