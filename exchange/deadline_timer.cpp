#include "exchange/deadline_timer.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace kestra {

namespace {

// std::chrono::steady_clock is CLOCK_MONOTONIC on Linux, the clock the timer is
// armed on, so a deadline taken from one is a time on the other.
timespec monotonicTime(DeadlineTimer::Clock::time_point t)
{
    using namespace std::chrono;
    const auto sinceStart = t.time_since_epoch();
    // Zero would disarm the timer: a deadline that early has passed anyway.
    const auto ns = std::max(duration_cast<nanoseconds>(sinceStart).count(), std::int64_t{1});
    return {static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

// A wait's entry among the waits, searched from the innermost; rend() when it is not waiting.
template <typename Waits>
auto entryOf(Waits& waits, const void* wait)
{
    return std::find_if(waits.rbegin(), waits.rend(), [wait](const auto& w) { return w.wait == wait; });
}

} // namespace

DeadlineTimer& DeadlineTimer::ofThisThread()
{
    thread_local QPointer<DeadlineTimer> timer;
    if (timer.isNull()) {
        timer = new DeadlineTimer;
        // Ended with the application or the thread, while the event dispatcher it is
        // registered with still exists.
        QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && app->thread() == QThread::currentThread())
            timer->setParent(app);
        else
            QObject::connect(QThread::currentThread(), &QThread::finished, timer, &QObject::deleteLater);
    }
    return *timer;
}

DeadlineTimer::DeadlineTimer()
{
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        qFatal("no timer for the waits: timerfd_create failed (errno %d)", errno);
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &DeadlineTimer::expired);
}

DeadlineTimer::~DeadlineTimer()
{
    delete notifier_;
    ::close(fd_);
}

void DeadlineTimer::enter(const void* wait) { waits_.push_back({wait, Clock::time_point::min()}); }

void DeadlineTimer::setDeadline(const void* waiting, Clock::time_point deadline)
{
    const auto wait = entryOf(waits_, waiting);
    if (wait == waits_.rend())
        return;
    const bool innermost = wait == waits_.rbegin();
    if (innermost && armed_ && wait->deadline == deadline)
        return; // woken by an event, the deadline unchanged: the timer stands
    wait->deadline = deadline;
    wait->fired = false;
    if (innermost)
        arm(deadline);
}

void DeadlineTimer::leave()
{
    if (waits_.empty())
        return;
    waits_.pop_back();
    if (!waits_.empty())
        arm(waits_.back().deadline); // a deadline passed meanwhile fires at once
    else if (armed_)
        disarm(); // ended early: no stray wake-up after the last wait
}

void DeadlineTimer::arm(Clock::time_point deadline)
{
    // Setting the time also clears an expiry not yet read.
    itimerspec when{};
    when.it_value = monotonicTime(deadline);
    timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr);
    armed_ = true;
}

void DeadlineTimer::disarm()
{
    const itimerspec never{};
    timerfd_settime(fd_, 0, &never, nullptr);
    armed_ = false;
}

void DeadlineTimer::expired()
{
    std::uint64_t expiries = 0;
    if (::read(fd_, &expiries, sizeof expiries) != sizeof expiries)
        return; // already re-armed or disarmed since the descriptor became readable
    // The round this woke ends now, and its wait sees its deadline passed.
    armed_ = false;
    if (!waits_.empty())
        waits_.back().fired = true;
}

bool DeadlineTimer::firedFor(const void* waiting) const
{
    const auto wait = entryOf(waits_, waiting);
    return wait != waits_.rend() && wait->fired;
}

} // namespace kestra
