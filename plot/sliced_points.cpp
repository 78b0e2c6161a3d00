/*
 * Picks the samples to draw and thins them to at most two points for each visit to a slice.
 * Stretches holds the open slice's extremes until a sample in another slice, a gap or done()
 * flushes them.
 */
#include "plot/sliced_points.h"

#include <algorithm>
#include <cmath>

namespace kestra::plot {

std::pair<std::size_t, std::size_t> within(const std::vector<Sample>& samples, double from, double to)
{
    auto before = [](const Sample& s, double t) { return s.seconds < t; };
    auto first = std::lower_bound(samples.begin(), samples.end(), from, before);
    if (first != samples.begin())
        --first;
    auto last = std::lower_bound(first, samples.end(), to, before);
    if (last != samples.end())
        ++last;
    return {static_cast<std::size_t>(first - samples.begin()), static_cast<std::size_t>(last - samples.begin())};
}

void Stretches::add(const Sample& s)
{
    // With from_ 10 and slice_ 0.5, a sample at 11.2 falls in slice 2. floor() puts one just
    // before from_ in slice -1, not in 0.
    const auto slice = static_cast<long long>(std::floor((s.seconds - from_) / slice_));
    if (!open_ || slice != sliceNo_)
        flush();
    sliceNo_ = slice;
    if (!open_) {
        low_ = high_ = {s.seconds, s.value};
        open_ = true;
    } else if (s.value < low_.y()) {
        low_ = {s.seconds, s.value};
    } else if (s.value > high_.y()) {
        high_ = {s.seconds, s.value};
    }
}

void Stretches::gap()
{
    flush();
    // Gaps in a row, or one at the start, leave no empty stretch between.
    if (!all_.back().isEmpty())
        all_.emplace_back();
}

std::vector<QList<QPointF>>& Stretches::done()
{
    flush();
    return all_;
}

void Stretches::flush()
{
    if (!open_)
        return;
    QList<QPointF>& points = all_.back();
    // Points go out in time order, so the line never runs backwards.
    const bool lowFirst = low_.x() <= high_.x();
    points.append(lowFirst ? low_ : high_);
    if (low_ != high_)
        points.append(lowFirst ? high_ : low_);
    open_ = false;
}

} // namespace kestra::plot
