#include "plot/compacted_samples.h"

#include <algorithm>
#include <cmath>

namespace kestra::plot {

namespace {

using Iter = std::vector<Sample>::const_iterator;

// The lowest and the highest sample of [first, last), in time order, once if they are one.
void keepLowAndHigh(Iter first, Iter last, std::vector<Sample>& kept)
{
    if (first == last)
        return;
    auto byValue = [](const Sample& a, const Sample& b) { return a.value < b.value; };
    // The first of equal points, so a flat slice keeps one.
    const Iter low = std::min_element(first, last, byValue);
    const Iter high = std::max_element(first, last, byValue);
    const Iter earlier = std::min(low, high);
    const Iter later = std::max(low, high);
    kept.push_back(*earlier);
    if (later != earlier)
        kept.push_back(*later);
}

void keepSlice(Iter first, Iter last, std::vector<Sample>& kept)
{
    const Iter firstGap = std::find_if(first, last, isGap);
    if (firstGap == last) {
        keepLowAndHigh(first, last, kept);
        return;
    }
    const Iter afterLastGap =
        std::find_if(std::make_reverse_iterator(last), std::make_reverse_iterator(firstGap), isGap).base();
    keepLowAndHigh(first, firstGap, kept);
    kept.push_back(*firstGap);
    keepLowAndHigh(afterLastGap, last, kept);
}

} // namespace

void compactSamples(std::vector<Sample>& samples, double fromSeconds, double untilSeconds, double sliceSeconds)
{
    auto before = [](const Sample& s, double t) { return s.seconds < t; };
    const auto first = std::lower_bound(samples.begin(), samples.end(), fromSeconds, before);
    const auto last = std::lower_bound(first, samples.end(), untilSeconds, before);
    auto sliceOf = [sliceSeconds](const Sample& s) { return std::floor(s.seconds / sliceSeconds); };
    std::vector<Sample> kept;
    for (Iter slice = first; slice != last;) {
        const double n = sliceOf(*slice);
        const Iter next = std::find_if(slice, Iter(last), [&](const Sample& s) { return sliceOf(s) != n; });
        keepSlice(slice, next, kept);
        slice = next;
    }
    // Never more than was there, so the kept points go where the slices were.
    samples.erase(std::copy(kept.begin(), kept.end(), first), last);
}

} // namespace kestra::plot
