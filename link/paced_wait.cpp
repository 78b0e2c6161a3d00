#include "link/paced_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <thread>
#include <vector>

namespace kestra {

namespace {

using Clock = std::chrono::steady_clock;

// Qt rounds a timer's time left up to a whole millisecond each time the loop
// goes back to sleep, so a wait woken by events on the way (a drive's
// answer, a click) would end up to 1 ms late. The loop therefore stops this
// much short of the deadline and the rest, under 2 ms, is slept.
constexpr auto SleepMargin = std::chrono::milliseconds(1);

bool abandoned = false;
std::vector<QEventLoop*> runningLoops;

} // namespace

void pacedWait(int milliseconds)
{
    if (abandoned || milliseconds <= 0)
        return;
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    // A plain QTimer is coarse and may fire 5% early; the deadline below
    // keeps the lower bound whatever the timer does.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    runningLoops.push_back(&loop);
    for (auto left = deadline - Clock::now(); left >= SleepMargin + std::chrono::milliseconds(1) && !abandoned;
         left = deadline - Clock::now()) {
        timer.start(static_cast<int>(std::chrono::floor<std::chrono::milliseconds>(left - SleepMargin).count()));
        loop.exec();
    }
    timer.stop();
    std::erase(runningLoops, &loop);
    if (!abandoned)
        std::this_thread::sleep_until(deadline);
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
