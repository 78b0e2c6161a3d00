#include "exchange/latency_memory.h"

#include <algorithm>

namespace kestra {

namespace {
// Fewer answers than this show too little of a line to call one an outlier.
constexpr std::size_t OutlierAfter = 4;
} // namespace

void LatencyMemory::note(Duration latency)
{
    latencies_[next_] = latency;
    next_ = (next_ + 1) % Size;
    count_ = std::min(count_ + 1, Size);
    std::array<Duration, Size> sorted = latencies_;
    std::sort(sorted.begin(), sorted.begin() + static_cast<long>(count_));
    high_ = sorted[count_ >= OutlierAfter ? count_ - 2 : count_ - 1];
    low_ = sorted.front();
}

} // namespace kestra
