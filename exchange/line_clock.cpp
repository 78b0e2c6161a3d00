#include "exchange/line_clock.h"

#include "exchange/paced_wait.h"
#include "line/byte_link.h"

namespace kestra {

void SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    MovingDeadlineWait pause(deadline);
    QObject context;
    QObject::connect(&link, &ByteLink::bytesArrived, &context, [&] {
        onBytes();
        pause.reconsider();
    });
    pause.run();
}

bool SteadyLineClock::abandoned() const { return waitsAbandoned(); }

} // namespace kestra
