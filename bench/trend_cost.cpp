#include "bench/trend_cost.h"

#include "bench/cycle_run.h"
#include "drive/register_map.h"
#include "exchange/drive_line.h"
#include "trend/session_trend.h"
#include "trend/trend_window.h"

#include <QCoreApplication>

namespace kestra::bench {

namespace {

constexpr auto SessionBefore = std::chrono::hours(1);
// About the pace of a run: a read every 20 ms, a speed command every few seconds.
constexpr auto ReadingSpacing = BytePacing;
constexpr int ReadingsPerCommand = 150;

// An hour of readings before the run, as a long session leaves them.
void fillHour(trend::SessionTrend& trend, trend::SessionTrend::Clock::time_point until)
{
    const int registers[] = {Register::FrequencyReading, Register::DcLinkCurrent, Register::HeatsinkTemperature};
    int n = 0;
    for (auto at = until - SessionBefore; at < until; at += ReadingSpacing, ++n) {
        if (n % ReadingsPerCommand == 0)
            trend.registerWritten(Register::FrequencyCommand, (n / ReadingsPerCommand) % 2 ? 50 : 0, at);
        trend.readingTaken(registers[n % 3], 100 + n % 40, at);
    }
}

} // namespace

TrendCost measureTrendCost(DriveLine& line, std::chrono::milliseconds length)
{
    TrendCost cost;
    const CycleRunResult bare = runCycle(line, length);

    const auto now = trend::SessionTrend::Clock::now();
    trend::SessionTrend trend(now - SessionBefore - std::chrono::seconds(1));
    fillHour(trend, now);
    QObject::connect(&line, &DriveLine::readingTaken, &trend, &trend::SessionTrend::readingTaken);
    QObject::connect(&line, &DriveLine::registerWritten, &trend, &trend::SessionTrend::registerWritten);
    const CycleRunResult kept = runCycle(line, length);

    trend::TrendWindow window(trend);
    window.show();
    QCoreApplication::processEvents();
    const int drawsBefore = window.draws();
    const CycleRunResult open = runCycle(line, length);
    const int draws = window.draws() - drawsBefore;

    cost.barePercent = bare.cpuPercent;
    cost.keptPercent = kept.cpuPercent;
    cost.openPercent = open.cpuPercent;
    cost.runSeconds = open.wallSeconds;
    cost.drawsPerSecond = open.wallSeconds > 0 ? draws / open.wallSeconds : 0;
    cost.completed = bare.completed && kept.completed && open.completed;
    return cost;
}

} // namespace kestra::bench
