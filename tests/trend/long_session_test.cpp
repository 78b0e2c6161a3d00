// A day-long session at the line's top rate: what it keeps stays under its
// ceiling, the last minutes are kept whole for the table, and the window
// still shows the old hours right: each slice's extremes, breaks, losses
// and phases.
#include "drive/register_map.h"
#include "plot/reading_values.h"
#include "trend/session_trend.h"
#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QFileDialog>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

using namespace kestra;
using namespace kestra::trend;
using Clock = SessionTrend::Clock;

namespace {

// What a day-long session may keep at most (the README gives the same figure).
constexpr std::size_t DayCeilingBytes = 16u << 20;

constexpr double ReadingSpacing = 0.02; // one read per 20 ms, the most the line carries
constexpr double PhaseSeconds = 2;      // a run's shortest phases
constexpr double DaySeconds = 24 * 3600;
constexpr double SilentFrom = 3 * 3600 + 100.3, SilentTo = 3 * 3600 + 131.7; // NO ANSWER
constexpr double LostFrom = 5 * 3600 + 42.1, LostTo = 5 * 3600 + 49.9;       // the line lost
constexpr int Registers[] = {Register::FrequencyReading, Register::DcLinkCurrent, Register::HeatsinkTemperature};

// The frequency reading rises by one count every reading and falls back each 40:
// every slice of old time has a known lowest and highest value.
int frequencyCount(long n) { return static_cast<int>(n / 3 % 40); }

class DaySession : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Started a day and a bit ago, so every time fed lies in the past.
        const Clock::time_point start = Clock::now() - std::chrono::seconds(static_cast<long>(DaySeconds) + 5);
        trend = new SessionTrend(start);
        auto at = [start](double s) {
            return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(s));
        };
        long phase = 0;
        bool lost = false;
        for (long n = 0;; ++n) {
            const double s = n * ReadingSpacing;
            if (s > DaySeconds)
                break;
            if (s >= LostFrom && s < LostTo) {
                if (!lost)
                    trend->lineLost(at(s));
                lost = true;
                continue;
            }
            if (lost) {
                trend->lineBack(at(s));
                lost = false;
            }
            if (s >= phase * PhaseSeconds) {
                // A run of 2-second phases all day: a direction and a speed each phase.
                trend->registerWritten(Register::Direction, 1 + phase % 2, at(s));
                trend->registerWritten(Register::FrequencyCommand, phase % 2 ? 50 : 0, at(s));
                phase = static_cast<long>(s / PhaseSeconds) + 1;
            }
            const int address = Registers[n % 3];
            const bool silent = s >= SilentFrom && s < SilentTo;
            trend->readingTaken(address,
                                silent                                  ? -1
                                : address == Register::FrequencyReading ? frequencyCount(n)
                                                                        : 100,
                                at(s));
            ++fed;
        }
    }
    static void TearDownTestSuite() { delete trend; }

    static std::vector<QList<QPointF>> seriesNamed(QChart* chart, const QString& name)
    {
        std::vector<QList<QPointF>> found;
        for (QAbstractSeries* s : chart->series()) {
            if (s->name() != name)
                continue;
            if (auto* line = qobject_cast<QLineSeries*>(s))
                found.push_back(line->points());
            else if (auto* area = qobject_cast<QAreaSeries*>(s))
                found.push_back(area->upperSeries()->points());
        }
        return found;
    }

    static SessionTrend* trend;
    static long fed;
};

SessionTrend* DaySession::trend = nullptr;
long DaySession::fed = 0;

} // namespace

TEST_F(DaySession, KeepsUnderItsCeilingAndTheLastMinutesWhole)
{
    const plot::RunRecord& run = trend->run();
    std::cout << trend->keptBytes() / 1024 << " kB kept for " << fed << " readings and " << run.writes.size()
              << " writes" << std::endl;
    EXPECT_LE(trend->keptBytes(), DayCeilingBytes);

    // The full span: at least FullSeconds, at most a compaction step (and a slice) more.
    const double end = run.durationSeconds;
    EXPECT_GE(end - run.readingsFromSeconds, SessionTrend::FullSeconds);
    EXPECT_LE(end - run.readingsFromSeconds,
              SessionTrend::FullSeconds + SessionTrend::CompactStepSeconds + SessionTrend::SliceSeconds);
    ASSERT_FALSE(run.readings.empty());
    EXPECT_GE(run.readings.front().seconds, run.readingsFromSeconds);
    EXPECT_LT(run.readings.front().seconds, run.readingsFromSeconds + ReadingSpacing);
    // Every reading of the span, each as it was taken.
    auto numberOf = [](double seconds) { return std::lround(seconds / ReadingSpacing); };
    const long firstKept = numberOf(run.readings.front().seconds);
    EXPECT_EQ(static_cast<long>(std::ceil(run.readingsFromSeconds / ReadingSpacing - 1e-6)), firstKept);
    EXPECT_EQ(numberOf(run.readings.back().seconds) - firstKept + 1, static_cast<long>(run.readings.size()));
    for (std::size_t i = 0; i < run.readings.size(); i += 997) {
        const long n = firstKept + static_cast<long>(i);
        EXPECT_EQ(run.readings[i].address, Registers[n % 3]) << n;
        EXPECT_EQ(run.readings[i].reading, Registers[n % 3] == Register::FrequencyReading ? frequencyCount(n) : 100)
            << n;
    }
    // Writes are all kept, so the phases are whole.
    const auto phases = trend->phases();
    ASSERT_FALSE(phases.empty());
    EXPECT_LT(phases.front().startSeconds, 1.0);
}

TEST_F(DaySession, TheTableHoldsTheFullSpanAndItsPhases)
{
    std::ostringstream out;
    trend->writeCsv(out);
    std::istringstream rows(out.str());
    std::string header, first, last, row;
    std::getline(rows, header);
    std::getline(rows, first);
    long count = 1;
    while (std::getline(rows, row)) {
        last = row;
        ++count;
    }
    EXPECT_EQ(count, static_cast<long>(trend->run().readings.size()));
    EXPECT_GE(std::stod(first), trend->run().readingsFromSeconds - 0.0005);
    // Inside a run all along: every row names its phase.
    EXPECT_NE(first.back(), ',') << first;
    EXPECT_NE(last.back(), ',') << last;
}

TEST_F(DaySession, TheWindowShowsOldHoursWithTheirExtremesBreaksLossesAndPhases)
{
    TrendWindow window(*trend);
    window.resize(940, 720);
    window.show();
    const QString frequency = QStringLiteral("frequency reading (register 12)");
    const double lowest = plot::readingValue(Register::FrequencyReading, 0)->value;
    const double highest = plot::readingValue(Register::FrequencyReading, 39)->value;

    // A span of the second hour, long compacted: the extremes are still there.
    window.showSpan(7200, 7800);
    double low = 1e9, high = -1e9;
    for (const QList<QPointF>& points : seriesNamed(window.charts().speedChart(), frequency))
        for (const QPointF& p : points)
            if (p.x() >= 7200 && p.x() <= 7800) {
                low = std::min(low, p.y());
                high = std::max(high, p.y());
            }
    EXPECT_DOUBLE_EQ(low, lowest);
    EXPECT_DOUBLE_EQ(high, highest);
    EXPECT_FALSE(seriesNamed(window.charts().speedChart(), "phase 2 (W2)").front().isEmpty());

    // The silent spell and the lost line, hours back, are still breaks, and the loss is marked.
    struct Break {
        const char* what;
        double from, to;
    };
    for (const Break& b : {Break{"no answer", SilentFrom, SilentTo}, Break{"line lost", LostFrom, LostTo}}) {
        window.showSpan(b.from - 60, b.to + 60);
        int stretches = 0;
        for (const QList<QPointF>& points : seriesNamed(window.charts().speedChart(), frequency)) {
            stretches += !points.isEmpty();
            for (const QPointF& p : points)
                EXPECT_FALSE(p.x() > b.from + SessionTrend::SliceSeconds && p.x() < b.to - SessionTrend::SliceSeconds)
                    << b.what << ": a point at " << p.x();
        }
        EXPECT_GE(stretches, 2) << b.what;
    }
    const auto lost = seriesNamed(window.charts().speedChart(), "line lost");
    ASSERT_EQ(lost.size(), 1u);
    ASSERT_FALSE(lost[0].isEmpty());
    EXPECT_NEAR(lost[0].front().x(), LostFrom, ReadingSpacing);
    EXPECT_NEAR(lost[0].back().x(), LostTo, ReadingSpacing);

    // The whole day in one view: its thousands of phases, less than a pixel
    // each, shaded as no more blocks than the chart is pixels wide.
    window.showWholeSession();
    EXPECT_DOUBLE_EQ(window.shownSpan().first, 0);
    EXPECT_GE(window.shownSpan().second, DaySeconds);
    const auto shaded = seriesNamed(window.charts().speedChart(), "phase 2 (W2)");
    ASSERT_FALSE(shaded.front().isEmpty());
    EXPECT_LE(shaded.front().size(), 4 * window.charts().speedChart()->plotArea().width());
}

TEST_F(DaySession, SavingSaysWhereTheTableStarts)
{
    TrendWindow window(*trend);
    window.show();
    QTemporaryDir dir;
    const QString path = dir.filePath("day.csv");
    window.askToSave();
    auto* dialog = window.findChild<QFileDialog*>();
    ASSERT_NE(dialog, nullptr);
    dialog->selectFile(path);
    static_cast<QDialog*>(dialog)->accept(); // the Save button
    const QString from = QString::number(trend->run().readingsFromSeconds, 'f', 0);
    const auto labels = window.findChildren<QLabel*>();
    const bool told = std::any_of(labels.begin(), labels.end(), [&](QLabel* l) {
        return l->text() == QStringLiteral("readings from %1 s on saved in %2").arg(from, path);
    });
    EXPECT_TRUE(told) << from.toStdString();
    std::ifstream saved(path.toStdString());
    std::string header, first;
    std::getline(saved, header);
    std::getline(saved, first);
    EXPECT_NEAR(std::stod(first), trend->run().readingsFromSeconds, ReadingSpacing);
}
