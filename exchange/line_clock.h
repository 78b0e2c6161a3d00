#pragma once
#include "exchange/dispatcher_wake.h"
#include "exchange/paced_wait.h"
#include "line/byte_link.h"

#include <QPointer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace kestra {

// The clock the exchanges wait on. The program's is the monotonic clock with
// waits that keep the windows live; a test's may be virtual, so that logic
// that waits runs in no time at all.
class LineClock {
public:
    using Clock = std::chrono::steady_clock;
    using TimePoint = Clock::time_point;

    virtual ~LineClock() = default;
    virtual TimePoint now() const = 0;
    // Returns once deadline() has passed (asked again whenever something
    // happens). While it waits, `link`'s arriving bytes call onBytes. True
    // when every byte that reached the link by the deadline has been handed
    // over; false when the link's device may still hold some.
    virtual bool waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                           const std::function<void()>& onBytes) = 0;
    // A round of the event loop between two exchanges: the windows' events
    // that came meanwhile (a click, a timer's tick) are served there.
    virtual void serveWindows();
    // A timer of the windows falls due at `at` (a phase's end): the first look
    // at the windows after it serves it. Other timers are served when the
    // clock's rule for them says, a little later than they fall due.
    virtual void timerDueAt(TimePoint) {}
    // The program is ending: the waits in progress end and later ones return at once.
    virtual void abandonWaits() {}
    virtual bool abandoned() const { return false; }
};

// The monotonic clock. A short wait on a line that can sleep on its own
// (the serial port) sleeps on the line alone until a byte or its deadline,
// one system call per wake where a round of the event loop costs several,
// and dispatches the window events that came meanwhile in one round at its
// end, before the exchange goes on; when nothing came (the dispatcher was
// not woken) and no timer is due, that round is left out. A longer wait, or
// one on a line that cannot, dispatches window events while it lasts.
class SteadyLineClock : public LineClock {
public:
    SteadyLineClock() = default;
    SteadyLineClock(const SteadyLineClock&) = delete;
    SteadyLineClock& operator=(const SteadyLineClock&) = delete;
    ~SteadyLineClock() override { QObject::disconnect(hearing_); }
    TimePoint now() const override { return Clock::now(); }
    bool waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                   const std::function<void()>& onBytes) override;
    // Right after the round that ended a wait, only what the program posted
    // since (a readout's repaint, a deferred call) is delivered: nothing from
    // outside can have come in the microseconds between, and a whole round
    // costs a poll of every source.
    void serveWindows() override;
    void timerDueAt(TimePoint at) override { timerDue_ = at; }
    void abandonWaits() override { ending_.abandon(); }
    bool abandoned() const override { return ending_.abandoned(); }

private:
    // What a wait in progress does when bytes arrive.
    struct Listener {
        const std::function<void()>* onBytes;
        MovingDeadlineWait* wait; // none while asleep on the line alone
    };
    void bytesArrived();
    // Asleep on the line alone while what is left of the wait is short: what
    // waitUntil returns, or nothing when the rest of the wait runs the event loop.
    std::optional<bool> waitQuietly(const std::function<TimePoint()>& deadline, ByteLink& link);

    // A round when one would find something: the dispatcher was woken (a
    // window event, something posted) or a timer of the windows is due.
    // `woken`: as a sleep that watched the dispatcher saw it; else looked at.
    void roundIfWanted(std::optional<bool> woken = std::nullopt);
    // Runs the round and notes when it ended.
    void roundOfEvents();

    WaitsEnding ending_;
    DispatcherWake wake_;
    TimePoint lastRoundEnded_{};
    TimePoint lastLook_{};
    std::optional<TimePoint> timerDue_;
    // Connected once to the link and kept: connecting for every wait costs
    // more than the wait's own work. Waits nest; every one in progress hears
    // the bytes, the outermost first.
    QPointer<ByteLink> heard_;
    QMetaObject::Connection hearing_;
    std::vector<Listener> listeners_;
};

} // namespace kestra
