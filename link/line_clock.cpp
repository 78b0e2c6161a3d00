/*
 * Waits out a deadline that arriving bytes may move, dispatching events meanwhile.
 */
#include "link/line_clock.h"

#include "link/byte_link.h"
#include "link/paced_wait.h"

namespace kestra {

void SteadyLineClock::waitUntil(const std::function<TimePoint()>& deadline, ByteLink& link,
                                const std::function<void()>& onBytes)
{
    MovingDeadlineWait pause(deadline);
    // Destroyed before pause, which ends the connection while the lambda's reference is still
    // valid.
    QObject context;
    QObject::connect(&link, &ByteLink::bytesArrived, &context, [&] {
        // Must precede reconsider(): the bytes may change what deadline() returns.
        onBytes();
        pause.reconsider();
    });
    pause.run();
}

bool SteadyLineClock::abandoned() const { return waitsAbandoned(); }

} // namespace kestra
