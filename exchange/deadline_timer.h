#pragma once
#include <chrono>
#include <vector>

#include <QObject>

class QEventLoop;
class QSocketNotifier;

namespace kestra {

// The one timer behind every wait of a thread: a timerfd armed at the absolute
// deadline of the innermost wait on the monotonic clock, watched by the event
// loop like any other descriptor. It never fires before the deadline (the
// kernel compares with the clock itself, no rounding to milliseconds), so a
// wait can dispatch events right up to its end and needs no sleep of its own.
//
// Waits nest: one begun by an event inside another lies above it. Only the
// innermost loop runs, so the timer serves the innermost deadline; when that
// wait ends, the one beneath has its deadline back.
class DeadlineTimer : public QObject {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    // This thread's timer, made when first asked for; it lives as long as the
    // thread's event loops may (the application's, for the main thread).
    static DeadlineTimer& ofThisThread();

    ~DeadlineTimer() override;

    // A wait begins: from now on the timer ends `loop` at the deadline it is given.
    void enter(QEventLoop* loop);
    // The deadline of the wait that runs `loop`, new or again: the loop is ended once it
    // has passed. A wait beneath the innermost one has its timer back when the waits
    // above it are over.
    void setDeadline(const QEventLoop* loop, Clock::time_point deadline);
    // The innermost wait ends; the one beneath it, if any, is timed again.
    void leave();

private:
    DeadlineTimer();
    void arm(Clock::time_point deadline);
    void disarm();
    void expired();

    struct Waiting {
        QEventLoop* loop;
        Clock::time_point deadline;
    };
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<Waiting> waits_;
    bool armed_ = false;
};

} // namespace kestra
