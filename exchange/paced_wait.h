#pragma once
#include <chrono>
#include <functional>

class QEventLoop;

namespace kestra {

using WaitClock = std::chrono::steady_clock;

// A pause of at least `milliseconds` on the monotonic clock during which the
// windows stay live: a nested event loop dispatches every event that arrives
// until the deadline itself and sleeps in between, woken at the deadline by
// the thread's one deadline timer. Each wait has its own deadline, so a wait
// begun inside another never ends the outer one early.
void pacedWait(int milliseconds);

// The same kind of wait to a deadline that may move while it runs: run()
// asks deadline() whenever it wakes, and returns once the deadline it last
// got has passed. reconsider(), called from an event handled during the
// wait, has it ask again.
class MovingDeadlineWait {
public:
    explicit MovingDeadlineWait(std::function<WaitClock::time_point()> deadline);
    MovingDeadlineWait(const MovingDeadlineWait&) = delete;
    MovingDeadlineWait& operator=(const MovingDeadlineWait&) = delete;

    void run();
    void reconsider();

private:
    std::function<WaitClock::time_point()> deadline_;
    QEventLoop* loop_ = nullptr;
};

// Ends every wait in progress and makes later waits return at once: the
// program is ending and nothing may keep it.
void abandonAllWaits();
bool waitsAbandoned();
// Lets waits run again after abandonAllWaits(), for a new start in the same process.
void allowWaitsAgain();

} // namespace kestra
