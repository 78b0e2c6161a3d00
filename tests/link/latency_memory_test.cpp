// The answer latencies a line is judged by: the shortest kept, and the
// longest but one once a few are kept, over the last sixteen answers.
#include "exchange/latency_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <random>

namespace kestra {
namespace {

using std::chrono::milliseconds;

TEST(LatencyMemory, KeepsTheShortestAndTheLongestButOneOfTheLastSixteen)
{
    // Few distinct values, so that ties (an outlier seen twice) come up often.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> ms(1, 12);
    LatencyMemory memory;
    std::deque<milliseconds> kept;
    for (int n = 0; n < 400; ++n) {
        const milliseconds latency(ms(random));
        memory.note(latency);
        kept.push_back(latency);
        if (kept.size() > 16)
            kept.pop_front();
        std::vector<milliseconds> sorted(kept.begin(), kept.end());
        std::sort(sorted.begin(), sorted.end());
        ASSERT_EQ(memory.count(), sorted.size());
        ASSERT_EQ(memory.low(), sorted.front()) << "answer " << n;
        // One outlier does not stretch what is expected once four are kept.
        ASSERT_EQ(memory.high(), sorted[sorted.size() >= 4 ? sorted.size() - 2 : sorted.size() - 1]) << "answer " << n;
    }
}

TEST(LatencyMemory, AnOutlierTwiceIsWhatIsExpected)
{
    LatencyMemory memory;
    for (const int ms : {9, 9, 9, 45, 45})
        memory.note(milliseconds(ms));
    EXPECT_EQ(memory.high(), milliseconds(45));
    EXPECT_EQ(memory.low(), milliseconds(9));
}

} // namespace
} // namespace kestra
