#include "exchange/line_clock.h"

namespace kestra {

bool SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    MovingDeadlineWait pause(deadline, &ending_);
    if (heard_ != &link) {
        // One clock serves one line; another link is heard from now on.
        QObject::disconnect(hearing_);
        heard_ = &link;
        hearing_ = QObject::connect(&link, &ByteLink::bytesArrived, &link, [this] { bytesArrived(); });
    }
    // Heard for as long as this wait runs, however it ends.
    listeners_.push_back({&onBytes, &pause});
    struct Listening {
        std::vector<Listener>& listeners;
        ~Listening() { listeners.pop_back(); }
    } listening{listeners_};
    return pause.run();
}

void SteadyLineClock::bytesArrived()
{
    // By index: a handler may begin a wait of its own, which adds a listener.
    for (std::size_t i = 0; i < listeners_.size(); ++i) {
        const Listener l = listeners_[i];
        (*l.onBytes)();
        l.wait->reconsider();
    }
}

} // namespace kestra
