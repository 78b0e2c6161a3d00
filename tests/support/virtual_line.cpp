/*
 * Carries bytes between the program and a simulated drive on a clock that is a plain microsecond
 * counter. sendByte() hands a byte to the drive at the current time, and deliver() queues what the
 * drive has sent by then until takeReceived() empties the queue. After construction only moveTo()
 * changes the time, for pass() and for the loop in waitUntil().
 */
#include "virtual_line.h"

#include <algorithm>

namespace kestra::test {

VirtualLine::VirtualLine(sim::SimulatorOptions options, std::uint32_t seed) : drive_(options, seed) {}

std::int64_t VirtualLine::microseconds(TimePoint at)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count();
}

LineClock::TimePoint VirtualLine::now() const { return TimePoint(std::chrono::microseconds(nowUs_)); }

bool VirtualLine::sendByte(int byte)
{
    if (byte < 0 || byte > 255 || !carries())
        return false;
    drive_.fromProgram(nowUs_, static_cast<std::uint8_t>(byte));
    return true;
}

void VirtualLine::deliver()
{
    // Each byte keeps the drive's own time for it, so a late delivery does not shift its stamp.
    for (const auto& b : drive_.toProgram(nowUs_))
        received_.push_back({TimePoint(std::chrono::microseconds(b.us)), static_cast<char>(b.value)});
}

std::vector<ReceivedByte> VirtualLine::takeReceived()
{
    deliver();
    return std::exchange(received_, {});
}

void VirtualLine::moveTo(std::int64_t us)
{
    nowUs_ = us;
    if (onTimeMoved_)
        onTimeMoved_();
}

void VirtualLine::pass(std::chrono::microseconds time)
{
    moveTo(nowUs_ + time.count());
    deliver();
}

bool VirtualLine::waitUntil(const std::function<TimePoint()>& deadline, ByteLink&, const std::function<void()>& onBytes)
{
    for (;;) {
        deliver();
        if (!received_.empty())
            onBytes();
        if (abandoned_)
            return true; // delivered up to now just above
        // Whole microseconds, rounded up: the wait never ends short of its deadline.
        const std::int64_t end = std::chrono::ceil<std::chrono::microseconds>(deadline().time_since_epoch()).count();
        if (nowUs_ >= end)
            return true; // delivered up to now just above
        std::int64_t target = end;
        // An event already due must still move the clock, or the loop would spin: at 500 with the
        // next event at 500, the target is 501.
        if (const auto next = drive_.nextUs())
            target = std::min(target, std::max(*next, nowUs_ + 1));
        if (nextWake_)
            if (const auto wake = nextWake_(); wake && *wake > nowUs_)
                target = std::min(target, *wake);
        moveTo(target);
    }
}

} // namespace kestra::test
