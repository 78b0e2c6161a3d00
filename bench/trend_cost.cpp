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

TrendCost measureTrendCost(DriveLine& line, std::chrono::milliseconds length, int turns)
{
    TrendCost cost;
    const auto now = trend::SessionTrend::Clock::now();
    trend::SessionTrend trend(now - SessionBefore - std::chrono::seconds(1));
    fillHour(trend, now);
    trend::TrendWindow window(trend);

    // The three in turns, a part of the run each, rather than one whole run
    // after another: what the machine does meanwhile drifts by more than the
    // window costs, and drifts alike for runs side by side.
    const auto span = length / turns;
    double bare = 0, kept = 0, open = 0, openSeconds = 0;
    int draws = 0;
    cost.completed = true;
    for (int i = 0; i < turns; ++i) {
        const CycleRunResult nothingKept = runCycle(line, span);
        const QMetaObject::Connection readings =
            QObject::connect(&line, &DriveLine::readingTaken, &trend, &trend::SessionTrend::readingTaken);
        const QMetaObject::Connection writes =
            QObject::connect(&line, &DriveLine::registerWritten, &trend, &trend::SessionTrend::registerWritten);
        const CycleRunResult closed = runCycle(line, span);
        window.show();
        QCoreApplication::processEvents(); // the draw on opening, outside the turn
        const int drawsBefore = window.draws();
        const CycleRunResult shown = runCycle(line, span);
        draws += window.draws() - drawsBefore;
        window.hide();
        QObject::disconnect(readings);
        QObject::disconnect(writes);
        bare += nothingKept.cpuPercent;
        kept += closed.cpuPercent;
        open += shown.cpuPercent;
        openSeconds += shown.wallSeconds;
        cost.completed = cost.completed && nothingKept.completed && closed.completed && shown.completed;
    }

    cost.barePercent = bare / turns;
    cost.keptPercent = kept / turns;
    cost.openPercent = open / turns;
    cost.runSeconds = openSeconds;
    cost.drawsPerSecond = openSeconds > 0 ? draws / openSeconds : 0;
    return cost;
}

} // namespace kestra::bench
