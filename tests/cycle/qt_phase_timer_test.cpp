// The phase timer: repeating while started, never early, silent at interval 0.
#include "cycle/qt_phase_timer.h"
#include "exchange/paced_wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <vector>

namespace kestra::cycle {
namespace {

TEST(QtPhaseTimer, TicksOncePerIntervalWhileStartedNeverEarly)
{
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    QtPhaseTimer timer([&] { ticks.push_back(clock.nsecsElapsed()); });
    timer.setInterval(50);
    clock.start();
    timer.start();
    while (ticks.size() < 2 && clock.elapsed() < 5000)
        pacedWait(5);
    timer.stop();
    ASSERT_GE(ticks.size(), 2u) << "a started timer keeps ticking";
    EXPECT_GE(ticks[0], 50'000'000);
    EXPECT_GE(ticks[1], 100'000'000); // the second tick is due two intervals after the start
    const auto seen = ticks.size();
    pacedWait(120);
    EXPECT_EQ(ticks.size(), seen) << "a stopped timer does not tick";
}

TEST(QtPhaseTimer, IntervalZeroNeverTicks)
{
    int ticks = 0;
    QtPhaseTimer timer([&] { ++ticks; });
    timer.start();
    pacedWait(60);
    timer.setInterval(30);
    timer.setInterval(0);
    pacedWait(80);
    EXPECT_EQ(ticks, 0);
}

} // namespace
} // namespace kestra::cycle
