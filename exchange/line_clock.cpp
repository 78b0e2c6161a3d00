#include "exchange/line_clock.h"

#include "line/byte_link.h"

namespace kestra {

void SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    MovingDeadlineWait pause(deadline, &ending_);
    QObject context;
    QObject::connect(&link, &ByteLink::bytesArrived, &context, [&] {
        onBytes();
        pause.reconsider();
    });
    pause.run();
}

} // namespace kestra
