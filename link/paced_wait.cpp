#include "link/paced_wait.h"

#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <vector>

namespace kestra {

namespace {

using Clock = std::chrono::steady_clock;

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
    // A plain QTimer is coarse and may fire 5% early; the deadline check
    // below keeps the lower bound whatever the timer does.
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);

    runningLoops.push_back(&loop);
    for (auto now = Clock::now(); now < deadline && !abandoned; now = Clock::now()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        timer.start(static_cast<int>(left.count()));
        loop.exec();
    }
    timer.stop();
    std::erase(runningLoops, &loop);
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
