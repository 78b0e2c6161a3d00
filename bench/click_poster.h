#pragma once
#include "bench/stats.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace kestra {
class DriveLine;
}

namespace kestra::bench {

// Stands for an operator clicking during a run: from a thread of its own it
// posts, at random moments, an event to the windows' thread that starts an
// action through the line, as a button's handler does. The delay measured
// is from the post to the action's first statement, so it holds the
// event loop's wake-up, any event being handled, and the wait for an
// exchange in flight to finish.
class ClickPoster : public QObject {
public:
    ClickPoster(DriveLine& line, int clicks, std::chrono::milliseconds meanSpacing);
    ~ClickPoster() override;

    void start();
    // Stops posting; clicks already posted still get their handler.
    void stop();

    int posted() const { return posted_; }
    const std::vector<double>& delaysMs() const { return delaysMs_; }

private:
    void post();

    DriveLine& line_;
    int clicks_;
    std::chrono::milliseconds meanSpacing_;
    std::atomic<bool> stopping_{false};
    std::atomic<int> posted_{0};
    std::vector<double> delaysMs_; // touched on the windows' thread only
    std::thread thread_;
};

} // namespace kestra::bench
