#include "exchange/paced_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <thread>
#include <vector>

namespace kestra {

namespace {

// Qt rounds a timer's time left up to a whole millisecond each time the loop
// goes back to sleep, so a wait woken by events on the way (a drive's
// answer, a click) would end up to 1 ms late. The loop therefore stops this
// much short of the deadline and the rest, under 2 ms, is slept.
constexpr auto SleepMargin = std::chrono::milliseconds(1);

} // namespace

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
    QTimer timer;
    timer.setSingleShot(true);
    // A plain QTimer is coarse and may fire 5% early; the deadline below
    // keeps the lower bound whatever the timer does.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    loop_ = &loop;
    if (ending_)
        ending_->running_.push_back(&loop);
    for (auto left = deadline_() - WaitClock::now(); left >= SleepMargin + std::chrono::milliseconds(1) && !abandoned();
         left = deadline_() - WaitClock::now()) {
        timer.start(static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(left - SleepMargin).count()));
        loop.exec();
    }
    timer.stop();
    if (ending_)
        std::erase(ending_->running_, &loop);
    loop_ = nullptr;
    if (!abandoned())
        std::this_thread::sleep_until(deadline_());
}

void MovingDeadlineWait::reconsider()
{
    if (loop_)
        loop_->quit();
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
