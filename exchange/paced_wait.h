#pragma once
#include <chrono>
#include <functional>

namespace kestra {

using WaitClock = std::chrono::steady_clock;

class MovingDeadlineWait;

// The end of the waits that run for one line: once abandoned, every such wait
// in progress ends and later ones return at once, since the program is
// ending and nothing may keep it. Each line has its own, so a line ended
// leaves every other line's waits as they were.
class WaitsEnding {
public:
    void abandon();
    bool abandoned() const { return abandoned_; }

private:
    friend class MovingDeadlineWait;
    bool abandoned_ = false;
    int running_ = 0; // waits in progress
};

// A pause of at least `milliseconds` on the monotonic clock during which the
// windows stay live: rounds of the event loop dispatch every event that
// arrives until the deadline itself and sleep in between, woken at the deadline by
// the thread's one deadline timer. Each wait has its own deadline, so a wait
// begun inside another never ends the outer one early. It belongs to no line,
// so no line's end cuts it short.
void pacedWait(int milliseconds);

// The same kind of wait to a deadline that may move while it runs: run()
// asks deadline() whenever it wakes, and returns once the deadline it last
// got has passed. reconsider(), called from an event handled during the
// wait, has it ask again. With `ending`, it ends when that is abandoned.
class MovingDeadlineWait {
public:
    explicit MovingDeadlineWait(std::function<WaitClock::time_point()> deadline, WaitsEnding* ending = nullptr);
    MovingDeadlineWait(const MovingDeadlineWait&) = delete;
    MovingDeadlineWait& operator=(const MovingDeadlineWait&) = delete;

    // True when the wait ended in a round the timer woke at its deadline: that
    // round looked at every descriptor after the deadline, so whatever had
    // arrived by then has been handed over. False when the deadline passed
    // otherwise (while events were handled, or before the wait began).
    bool run();
    void reconsider();

private:
    bool abandoned() const { return ending_ && ending_->abandoned(); }

    std::function<WaitClock::time_point()> deadline_;
    WaitsEnding* ending_;
    bool running_ = false;
};

} // namespace kestra
