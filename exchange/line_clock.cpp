#include "exchange/line_clock.h"

#include <QCoreApplication>

namespace kestra {

namespace {

// The longest a wait sleeps on the line alone, the windows not served: longer
// than a read's window on a line that answers as a drive does, short enough
// that a click is taken before an operator would notice. A longer wait (a
// slow line's, a silent drive's) dispatches window events while it lasts.
constexpr auto QuietLimit = std::chrono::milliseconds(60);

// A round asked for this soon after the last one would find nothing new: the
// program's own work between them (a readout's new text) takes microseconds.
constexpr auto FreshRound = std::chrono::milliseconds(1);

// Timers wake nothing that a look at the dispatcher would see: while
// exchanges follow one another a round runs at least this often, so a timer
// of the windows (a caption put back, a tooltip shown) is served at most
// this much and one window late, less than an operator notices there. A
// round costs more than the exchange it follows; at every 60 ms the timers'
// rounds alone cost the program a tenth of its CPU. The run's phase timer,
// which the clock is told of, is served on time.
constexpr auto TimersServedEvery = std::chrono::milliseconds(200);

} // namespace

bool SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    if (heard_ != &link) {
        // One clock serves one line; another link is heard from now on.
        QObject::disconnect(hearing_);
        heard_ = &link;
        hearing_ = QObject::connect(&link, &ByteLink::bytesArrived, &link, [this] { bytesArrived(); });
    }
    // Heard for as long as this wait runs, however it ends.
    listeners_.push_back({&onBytes, nullptr});
    struct Listening {
        std::vector<Listener>& listeners;
        ~Listening() { listeners.pop_back(); }
    } listening{listeners_};
    if (const std::optional<bool> quiet = waitQuietly(deadline, link))
        return *quiet;
    MovingDeadlineWait pause(deadline, &ending_);
    listeners_.back().wait = &pause;
    return pause.run();
}

std::optional<bool> SteadyLineClock::waitQuietly(const std::function<TimePoint()>& deadline, ByteLink& link)
{
    bool timedOut = false;
    bool slept = false;
    // The sleeps watch the dispatcher's wake-up too, until it is seen: then
    // whether the round at the end would find anything is known without a
    // look of its own. Once seen, it stays readable until that round.
    ByteLink::AlsoWatched dispatcher{wake_.descriptor()};
    for (;;) {
        if (ending_.abandoned())
            return slept ? std::optional(false) : std::nullopt;
        const TimePoint end = deadline();
        const TimePoint now = Clock::now();
        if (now >= end)
            break;
        if (end - now > QuietLimit)
            return std::nullopt; // the rest runs the event loop, which serves the windows
        ByteLink::AlsoWatched* also = dispatcher.fd >= 0 && !dispatcher.readable ? &dispatcher : nullptr;
        switch (link.waitQuietly(end, also)) {
        case ByteLink::QuietWait::Unavailable:
            return std::nullopt;
        case ByteLink::QuietWait::TimedOut:
            // Its look at the line was at the deadline: nothing had come by then.
            timedOut = true;
            break;
        case ByteLink::QuietWait::Woken:
            timedOut = false;
            break;
        }
        slept = true;
    }
    if (!slept)
        return std::nullopt;
    // What came while it slept, before the exchange goes on: a click held for the
    // line runs after this exchange, as it would have from a round during it.
    roundIfWanted(dispatcher.fd >= 0 ? std::optional(dispatcher.readable) : std::nullopt);
    return timedOut;
}

void LineClock::serveWindows() { QCoreApplication::processEvents(); }

void SteadyLineClock::serveWindows()
{
    if (Clock::now() - lastLook_ < FreshRound)
        QCoreApplication::sendPostedEvents();
    else
        roundIfWanted();
}

void SteadyLineClock::roundIfWanted(std::optional<bool> woken)
{
    const TimePoint now = Clock::now();
    const bool timerDue = timerDue_ && now >= *timerDue_;
    if (timerDue || now - lastRoundEnded_ >= TimersServedEvery || (woken ? *woken : wake_.woken())) {
        if (timerDue)
            timerDue_.reset();
        roundOfEvents();
    }
    lastLook_ = Clock::now();
}

void SteadyLineClock::roundOfEvents()
{
    QCoreApplication::processEvents();
    lastRoundEnded_ = Clock::now();
}

void SteadyLineClock::bytesArrived()
{
    // By index: a handler may begin a wait of its own, which adds a listener.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const Listener l = listeners_[i];
        (*l.onBytes)();
        if (l.wait != nullptr)
            l.wait->reconsider();
    }
}

} // namespace kestra
