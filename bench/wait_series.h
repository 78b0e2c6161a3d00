#pragma once
#include "bench/stats.h"

#include <functional>

namespace kestra::bench {

using WaitFunction = std::function<void(int milliseconds)>;

// How closely one way of waiting keeps its time, and what it costs.
struct WaitSeriesResult {
    Spread overshootMs;    // actual minus nominal, per wait
    int shortWaits = 0;    // waits that ended before their time
    double cpuPercent = 0; // the waiting thread's CPU over the series
};

// `count` back-to-back waits of `milliseconds` each.
WaitSeriesResult measureWaits(const WaitFunction& wait, int milliseconds, int count);

} // namespace kestra::bench
