#pragma once
// Time on a virtual line as a window's test needs it: what a test schedules
// "300 ms from now" runs once the line's clock has got that far, inside the
// wait that moved it, and the event loop runs at every move, as it runs
// inside the program's waits on the real clock (a click lands in a wait).
// A wait stops at every alarm's time, so an alarm runs at its own time.
#include "virtual_line.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace kestra::test {

class VirtualTime {
public:
    explicit VirtualTime(VirtualLine& line);
    ~VirtualTime();
    VirtualTime(const VirtualTime&) = delete;
    VirtualTime& operator=(const VirtualTime&) = delete;

    // Runs `f` once the line's time has moved on by `time` from now.
    void at(std::chrono::milliseconds time, std::function<void()> f);
    // Also called at every move, after the event loop's round (a phase timer on this clock).
    void onEveryMove(std::function<void()> f) { everyMove_.push_back(std::move(f)); }
    // Lets `time` pass outside any wait (the operator between two clicks):
    // what falls due meanwhile runs at its own time, in order.
    void pass(std::chrono::milliseconds time);

private:
    void moved();
    std::optional<std::int64_t> nextAlarmUs() const;

    VirtualLine& line_;
    std::vector<std::pair<LineClock::TimePoint, std::function<void()>>> alarms_;
    std::vector<std::function<void()>> everyMove_;
};

} // namespace kestra::test
