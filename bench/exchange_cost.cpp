/*
 * Times register reads and writes through the panel and divides each by the least time the line's
 * byte pacing allows, so that 1.0 is the ideal. Both kinds go through one timing loop, which takes
 * the exchange as a function.
 */
#include "bench/exchange_cost.h"

#include "drive/register_map.h"
#include "exchange/line_limits.h"
#include "windows/panel_window.h"

#include <chrono>
#include <functional>
#include <vector>

namespace kestra::bench {

namespace {

constexpr int FastestRamp = 15;
constexpr double ReadMinimumMs = static_cast<double>(BytePacing.count());
constexpr double WriteMinimumMs = 2 * ReadMinimumMs;

Spread ratios(int count, double minimumMs, const std::function<void()>& exchange)
{
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples;
    samples.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        exchange();
        // A read that takes 20.1 ms against a minimum of 20 ms gives 1.005.
        samples.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / minimumMs);
    }
    return spreadOf(std::move(samples));
}

} // namespace

ExchangeCost measureExchanges(windows::PanelWindow& panel, int reads, int writes)
{
    ExchangeCost cost;
    cost.readRatio = ratios(reads, ReadMinimumMs, [&] {
        panel.exchange().ReadRegister(Register::Status);
        // The result is looked up in the panel's NumMyB, where a negative value counts as
        // unanswered; such a read's time still enters the ratios.
        if (panel.NumMyB < 0)
            ++cost.unansweredReads;
    });
    cost.writeRatio = ratios(writes, WriteMinimumMs, [&] {
        panel.Ram_Number = Register::RampRate;
        panel.VVaalluuee = FastestRamp;
        panel.exchange().WriteRegister();
    });
    return cost;
}

} // namespace kestra::bench
