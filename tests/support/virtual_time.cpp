/*
 * Runs a test's scheduled functions and the Qt event loop from the clock moves of a VirtualLine.
 * The line's waits ask nextAlarmUs() where to stop, and each move calls moved(), which runs the
 * event loop, then the every-move functions, then the alarms that are due.
 */
#include "virtual_time.h"

#include <QCoreApplication>

#include <algorithm>

namespace kestra::test {

VirtualTime::VirtualTime(VirtualLine& line) : line_(line)
{
    line_.setOnTimeMoved([this] { moved(); });
    line_.setNextWake([this] { return nextAlarmUs(); });
}

VirtualTime::~VirtualTime()
{
    // Both hooks capture this object, so they must be gone before it is.
    line_.setOnTimeMoved({});
    line_.setNextWake({});
}

std::optional<std::int64_t> VirtualTime::nextAlarmUs() const
{
    std::optional<std::int64_t> next;
    for (const auto& alarm : alarms_) {
        const std::int64_t us = VirtualLine::microseconds(alarm.first);
        next = next ? std::min(*next, us) : us;
    }
    return next;
}

void VirtualTime::at(std::chrono::milliseconds time, std::function<void()> f)
{
    alarms_.push_back({line_.now() + time, std::move(f)});
}

void VirtualTime::pass(std::chrono::milliseconds time)
{
    const auto end = line_.now() + time;
    for (;;) {
        // Stops at every alarm due before the end, so each one runs at its own time.
        auto next = end;
        for (const auto& alarm : alarms_)
            next = std::min(next, alarm.first);
        // An alarm already overdue would give a negative step; a step of zero still calls moved(),
        // which runs it.
        line_.pass(std::chrono::duration_cast<std::chrono::microseconds>(std::max(next - line_.now(), {})));
        if (line_.now() >= end)
            return;
    }
}

void VirtualTime::moved()
{
    QCoreApplication::processEvents();
    for (const auto& f : everyMove_)
        f();
    // An alarm may schedule another or start a wait that moves the clock again.
    for (;;) {
        const auto due = std::find_if(alarms_.begin(), alarms_.end(),
                                      [this](const auto& alarm) { return line_.now() >= alarm.first; });
        if (due == alarms_.end())
            return;
        // Taken out of the list before it runs, because it may add to alarms_ or re-enter moved()
        // through a wait, which would find the same alarm again.
        auto f = std::move(due->second);
        alarms_.erase(due);
        f();
    }
}

} // namespace kestra::test
