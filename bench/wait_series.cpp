/*
 * Times each call of a wait function on the steady clock and gathers the overshoots, the early
 * returns and the CPU cost.
 */
#include "bench/wait_series.h"

#include "bench/cpu_meter.h"

#include <chrono>
#include <vector>

namespace kestra::bench {

WaitSeriesResult measureWaits(const WaitFunction& wait, int milliseconds, int count)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> overshoot;
    overshoot.reserve(static_cast<std::size_t>(count));
    WaitSeriesResult result;
    const CpuMeter cpu;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        wait(milliseconds);
        const double actual = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        const double over = actual - milliseconds;
        // An early return also stays in the spread: 20 ms asked and 19.5 taken adds -0.5.
        if (over < 0)
            ++result.shortWaits;
        overshoot.push_back(over);
    }
    // Read before the spread is worked out, which would otherwise add to the figure.
    result.cpuPercent = cpu.percentOfCore();
    result.overshootMs = spreadOf(std::move(overshoot));
    return result;
}

} // namespace kestra::bench
