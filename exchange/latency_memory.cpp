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
    // One pass for the shortest, the longest and the longest but one: this
    // runs at every answer, and sorting the kept times each time cost more
    // than the rest of taking the answer.
    Duration longest = latencies_[0], nextLongest = Duration::min(), shortest = latencies_[0];
    for (std::size_t i = 1; i < count_; ++i) {
        const Duration d = latencies_[i];
        if (d > longest) {
            nextLongest = longest;
            longest = d;
        } else if (d > nextLongest) {
            nextLongest = d;
        }
        shortest = std::min(shortest, d);
    }
    high_ = count_ >= OutlierAfter ? nextLongest : longest;
    low_ = shortest;
    longest_ = longest;
}

} // namespace kestra
