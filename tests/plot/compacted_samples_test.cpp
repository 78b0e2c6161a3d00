// A trace compacted slice by slice: each slice's lowest and highest point in
// the order taken, its breaks kept, what lies outside the span untouched.
#include "plot/compacted_samples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kestra::plot;

namespace {

// A quiet NaN marks a gap. NaN compares unequal even to itself, so the cases compare text instead
// of samples.
constexpr double G = std::numeric_limits<double>::quiet_NaN();

std::string shown(const std::vector<Sample>& samples)
{
    std::string text;
    for (const Sample& s : samples) {
        char point[48];
        // The temporary from to_string lives until the whole call ends, so its c_str() stays valid
        // while snprintf reads it. A gap skips the cast to int, which is undefined for NaN.
        std::snprintf(point, sizeof point, "%s%g:%s", text.empty() ? "" : " ", s.seconds,
                      isGap(s) ? "gap" : std::to_string(static_cast<int>(s.value)).c_str());
        text += point;
    }
    return text;
}

} // namespace

// A gap splits its slice: in the fourth case 2 and 8 stay before the gap at 2 s, 6 and 1 after it,
// and the 4 at 1 s goes as neither extreme.
TEST(CompactSamples, KeepsEachSlicesLowestAndHighestInOrderAndEveryBreak)
{
    const struct {
        const char* what;
        std::vector<Sample> samples;
        double from, until;
        const char* kept;
    } cases[] = {
        {"high before low, middle let go", {{0, 5}, {1, 9}, {2, 7}, {3, 1}, {4, 4}}, 0, 5, "1:9 3:1"},
        {"one slice each", {{0, 3}, {6, 4}, {12, 5}}, 0, 15, "0:3 6:4 12:5"},
        {"a flat slice keeps one point", {{0, 3}, {1, 3}, {2, 3}}, 0, 5, "0:3"},
        {"a gap: before it, the gap, after it",
         {{0, 2}, {0.5, 8}, {1, 4}, {2, G}, {3, 6}, {3.5, 1}},
         0,
         5,
         "0:2 0.5:8 2:gap 3:6 3.5:1"},
        {"between two gaps is let go, the break stays",
         {{0, 5}, {1, G}, {2, 9}, {3, 0}, {3.5, G}, {4, 6}},
         0,
         5,
         "0:5 1:gap 4:6"},
        {"a slice of gaps keeps one", {{0, G}, {1, G}, {2, G}}, 0, 5, "0:gap"},
        {"outside the span untouched",
         {{0, 1}, {1, 2}, {2, 3}, {5, 4}, {6, 9}, {7, 5}, {10, 6}, {11, 7}},
         5,
         10,
         "0:1 1:2 2:3 5:4 6:9 10:6 11:7"},
        {"nothing in the span", {{0, 1}, {20, 2}}, 5, 10, "0:1 20:2"},
    };
    for (const auto& c : cases) {
        // The compaction works in place and the cases are const, so each run needs its own copy.
        std::vector<Sample> samples = c.samples;
        // The last argument is the slice width in seconds: 0 to 15 makes three slices, holding 0,
        // 6 and 12.
        compactSamples(samples, c.from, c.until, 5);
        EXPECT_EQ(shown(samples), c.kept) << c.what;
    }
}
