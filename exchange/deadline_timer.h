#pragma once
#include <chrono>
#include <vector>

#include <QObject>

class QSocketNotifier;

namespace kestra {

// The one timer behind every wait of a thread: a timerfd armed at the absolute
// deadline of the innermost wait on the monotonic clock, watched by the event
// loop like any other descriptor. It never fires before the deadline (the
// kernel compares with the clock itself, no rounding to milliseconds), so a
// wait can dispatch events right up to its end and needs no sleep of its own.
//
// Waits nest: one begun by an event inside another lies above it. Only the
// innermost wait runs rounds of the event loop, so the timer serves the
// innermost deadline; when that wait ends, the one beneath has its deadline
// back. Its firing only wakes the round: each wait compares the clock with
// its deadline itself.
class DeadlineTimer : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // This thread's timer, made when first asked for; it lives as long as the
    // thread's event loops may (the application's, for the main thread).
    static DeadlineTimer& ofThisThread();

    ~DeadlineTimer() override;

    // A wait begins: from now on the timer wakes it at the deadline it is given.
    void enter(const void* wait);
    // The deadline of `wait`, new or again: it is woken once that has passed. A wait
    // beneath the innermost one has its timer back when the waits above it are over.
    void setDeadline(const void* wait, Clock::time_point deadline);
    // The innermost wait ends; the one beneath it, if any, is timed again.
    void leave();
    // Whether the timer has fired for `wait` since its deadline was last set:
    // the round that took the firing woke at or after that deadline.
    bool firedFor(const void* wait) const;

private:
    DeadlineTimer();
    void arm(Clock::time_point deadline);
    void disarm();
    void expired();

    struct Waiting {
        const void* wait;
        Clock::time_point deadline;
        bool fired = false;
    };
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Waiting> waits_;
    bool armed_ = false;
};

} // namespace kestra
