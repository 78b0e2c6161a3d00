/*
 * Sorts its own copy of the samples and reads the figures off by position.
 */
#include "bench/stats.h"

#include <algorithm>
#include <cmath>

namespace kestra::bench {

namespace {

// For ten samples, 0.5 picks the 5th smallest and 0.99 gives 9.9, rounded up to the 10th. The
// series must be sorted and not empty.
double rank(const std::vector<double>& sorted, double fraction)
{
    const auto n = sorted.size();
    auto index = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(n)));
    index = std::clamp<std::size_t>(index, 1, n);
    return sorted[index - 1];
}

} // namespace

Spread spreadOf(std::vector<double> samples)
{
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    return {samples.front(), rank(samples, 0.5), rank(samples, 0.99), samples.back(), static_cast<int>(samples.size())};
}

} // namespace kestra::bench
