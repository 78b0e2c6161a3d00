#pragma once
#include <array>
#include <chrono>
#include <cstddef>

namespace kestra {

// The last few times the drive's bytes took to come back, forgetting the
// oldest: a line that becomes fast or slow is seen as such within a few
// answers.
class LatencyMemory {
public:
    using Duration = std::chrono::steady_clock::duration;

    void note(Duration latency);
    bool known() const { return count_ > 0; }
    std::size_t count() const { return count_; }
    // A high quantile: the longest but one once a few are kept, so that one
    // outlier does not stretch what is expected after it.
    Duration high() const { return high_; }
    // The shortest kept.
    Duration low() const { return low_; }
    // The longest kept, outliers and all.
    Duration longest() const { return longest_; }

private:
    static constexpr std::size_t Size = 16;
    std::array<Duration, Size> latencies_{};
    std::size_t next_ = 0;
    std::size_t count_ = 0;
    // Worked out as each time is noted: a window asks for them far more often.
    Duration high_{};
    Duration low_{};
    Duration longest_{};
};

} // namespace kestra
