#include "exchange/line_clock.h"

#include "line/byte_link.h"

namespace kestra {

bool SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    MovingDeadlineWait pause(deadline, &ending_);
    // Connected for this wait only, however it ends.
    struct Listening {
        QMetaObject::Connection connection;
        ~Listening() { QObject::disconnect(connection); }
    } listening{QObject::connect(&link, &ByteLink::bytesArrived, [&] {
        onBytes();
        pause.reconsider();
    })};
    return pause.run();
}

} // namespace kestra
