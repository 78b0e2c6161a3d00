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
    QTimer timer;
    timer.setSingleShot(true);
    // A plain QTimer is coarse and may fire 5% early; the deadline below
    // keeps the lower bound whatever the timer does.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    loop_ = &loop;
    runningLoops.push_back(&loop);
    for (auto left = deadline_() - WaitClock::now(); left >= SleepMargin + std::chrono::milliseconds(1) && !abandoned;
         left = deadline_() - WaitClock::now()) {
        timer.start(static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(left - SleepMargin).count()));
        loop.exec();
    }
    timer.stop();
    std::erase(runningLoops, &loop);
    loop_ = nullptr;
    if (!abandoned)
        std::this_thread::sleep_until(deadline_());
}

void MovingDeadlineWait::reconsider()
{
    if (loop_)
        loop_->quit();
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
