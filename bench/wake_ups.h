#pragma once
#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>

namespace kestra::bench {

// Events arriving at the windows' thread at random moments while it waits,
// as the drive's answers, clicks and repaints do during a run. Each one
// wakes the event loop and does nothing else.
class WakeUps : public QObject {
public:
    explicit WakeUps(std::chrono::microseconds meanSpacing);
    ~WakeUps() override; // stops

private:
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

} // namespace kestra::bench
