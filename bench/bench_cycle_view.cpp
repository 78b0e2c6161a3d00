#include "bench/bench_cycle_view.h"

namespace kestra::bench {

namespace {

struct PhaseSetting {
    const char* seconds;
    const char* hertz;     // running phases only
    const char* direction; // running phases only
};

// Phases 1 to 4: rest, 20 Hz forward, rest, 30 Hz reverse.
constexpr std::array<PhaseSetting, 4> Profile{{
    {"0.5", "", ""},
    {"1", "20", "0"},
    {"0.5", "", ""},
    {"1", "30", "1"},
}};

// The fastest ramp the drive takes, so little of a run is spent ramping.
constexpr Integer FastestRamp = 15;

const PhaseSetting& setting(int phase) { return Profile.at(static_cast<std::size_t>(phase - 1)); }

} // namespace

QString BenchCycleView::phaseTimeText(int phase) const { return QString::fromLatin1(setting(phase).seconds); }
QString BenchCycleView::speedText(int phase) const { return QString::fromLatin1(setting(phase).hertz); }
QString BenchCycleView::directionText(int phase) const { return QString::fromLatin1(setting(phase).direction); }
Integer BenchCycleView::accelerationSetting() const { return FastestRamp; }
Integer BenchCycleView::decelerationSetting() const { return FastestRamp; }

void BenchCycleView::showFrequencyText(const QString& text)
{
    frequency = text;
    ++readouts;
}

} // namespace kestra::bench
