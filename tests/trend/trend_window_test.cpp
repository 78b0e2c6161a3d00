// The TREND window over a session fed as the line reports it: what it
// follows, how it draws a missing reading and a lost line, zooming, and how
// often it draws.
#include "exchange/drive_line.h"
#include "trend/session_trend.h"
#include "trend/trend_window.h"

#include <gtest/gtest.h>

#include <QAreaSeries>
#include <QChart>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QValueAxis>

#include <sstream>

using namespace kestra;
using namespace kestra::trend;
using Clock = SessionTrend::Clock;

namespace {

// Has to equal the series name letter for letter, since seriesNamed compares whole names; with any
// other text the point checks would have nothing to look at and the count of stretches would be 0.
constexpr const char* FrequencyTrace = "frequency reading (register 12)";

// A session started `ago` seconds back, so times in it are in the past.
class Session {
public:
    explicit Session(double agoSeconds)
        : start(Clock::now() - std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(agoSeconds))),
          trend(start)
    {
    }
    // Turns seconds into the session back into a clock time: at(20) is 20 s after start, whatever
    // the real time is.
    Clock::time_point at(double seconds) const
    {
        return start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // Hands the reading straight to the trend, so no line is needed and the time is the test's own
    // choice.
    void read(double seconds, int address, int reading) { trend.readingTaken(address, reading, at(seconds)); }

    // Declared ahead of trend because members are initialised in declaration order and trend is
    // built from it.
    Clock::time_point start;
    SessionTrend trend;
};

// The points of every series of that name in a chart: one list per series.
std::vector<QList<QPointF>> seriesNamed(QChart* chart, const QString& name)
{
    std::vector<QList<QPointF>> found;
    for (QAbstractSeries* s : chart->series()) {
        if (s->name() != name)
            continue;
        // A trace drawn in several stretches gives several lists, in chart order. An area is
        // represented by its upper edge alone, and a series of any other type is passed over even
        // when the name matches.
        if (auto* line = qobject_cast<QLineSeries*>(s))
            found.push_back(line->points());
        else if (auto* area = qobject_cast<QAreaSeries*>(s))
            found.push_back(area->upperSeries()->points());
    }
    return found;
}

} // namespace

// Each row gives the span on show and the newest time, and expects the next span. While the newest
// time is inside a settled span, nothing moves. Once past it, the right edge goes to now + S and
// the left edge to W before that: from {100, 100 + W} at 100 + W + 0.5, the view becomes 100.5 + S
// to 100.5 + S + W. A session younger than W shows from 0 to the end of the step it is in.
TEST(FollowedSpan, ShowsTheFirstMinutesThenStepsOnPastTheNewest)
{
    const double W = TrendWindow::FollowSeconds;
    const double S = TrendWindow::FollowStepSeconds;
    const struct {
        std::pair<double, double> shown;
        double now;
        std::pair<double, double> expected;
    } cases[] = {
        {{0, W}, 0, {0, S}}, // a young session: its start to the next step
        {{0, S}, S - 1, {0, S}},
        {{0, S}, S + 1, {0, 2 * S}},
        {{0, W}, W - 1, {0, W}},
        {{0, W}, W, {0, W}},
        {{0, W}, W + 1, {W + 1 + S - W, W + 1 + S}},   // the first step
        {{100, 100 + W}, 100 + W - 1, {100, 100 + W}}, // still inside the last step
        {{100, 100 + W}, 100 + W + 0.5, {100.5 + S, 100.5 + S + W}},
        {{100, 100 + W}, 1000, {1000 + S - W, 1000 + S}}, // long after: the newest at the edge
        {{5, 12}, 500, {500 + S - W, 500 + S}},           // a zoomed view, followed again
        {{100, 100 + W}, 50, {0, 2 * S}},                 // a view ahead of the session: its start again
    };
    // The rows have no names, so a failure prints the newest time instead. The last two checks
    // hold for every row: the newest time is never outside the span returned.
    for (const auto& c : cases) {
        const auto [from, to] = followedSpan(c.shown, c.now);
        EXPECT_DOUBLE_EQ(from, c.expected.first) << c.now;
        EXPECT_DOUBLE_EQ(to, c.expected.second) << c.now;
        EXPECT_LE(from, c.now);
        EXPECT_GE(to, c.now);
    }
}

TEST(SessionTrend, TakesWhatTheLineReportsOnTheSessionsClock)
{
    DriveLine line;
    // Taken before the trend exists, so the trend's own start lies between this and the next clock
    // call. The reading's time can then miss 1.5 s by no more than the time passed since here,
    // which is the tolerance used below.
    const auto before = Clock::now();
    SessionTrend trend(line);
    const auto at = Clock::now() + std::chrono::milliseconds(1500);
    // The signals are raised by hand and the results read straight after, with no event loop run
    // between, so the trend has to take them in directly.
    emit line.registerWritten(11, 50, at);
    emit line.readingTaken(12, 8, at);
    emit line.readingTaken(16, -1, at);
    emit line.lineLost(QStringLiteral("gone"));
    const auto& run = trend.run();
    ASSERT_EQ(run.writes.size(), 1u);
    ASSERT_EQ(run.readings.size(), 2u);
    // A missing reading is kept as -1 with the others, not dropped.
    EXPECT_EQ(run.readings[1].reading, -1);
    EXPECT_NEAR(run.readings[0].seconds, 1.5, std::chrono::duration<double>(Clock::now() - before).count());
    ASSERT_EQ(run.lineLosses.size(), 1u);
    ASSERT_EQ(run.frequencyHz.size(), 2u);
    // The reading 8 of register 12 comes out as 50.0, the height the chart test below expects for
    // the same reading.
    EXPECT_DOUBLE_EQ(run.frequencyHz[0].value, 50.0);
}

// The readings make three runs: 1 to 5 s, 9 to 12 s, and a single one at 26 s after the line is
// back. The silent spell and the loss must each split the trace.
TEST(TrendWindow, AMissingReadingIsABreakInItsTraceAndALostLineIsMarked)
{
    Session s(60);
    for (int t = 1; t <= 5; ++t)
        s.read(t, 12, 8);
    for (int t = 6; t <= 8; ++t)
        s.read(t, 12, -1); // NO ANSWER
    for (int t = 9; t <= 12; ++t)
        s.read(t, 12, 8);
    s.trend.lineLost(s.at(20));
    s.trend.lineBack(s.at(25));
    s.read(26, 12, 8);

    TrendWindow window(s.trend);
    window.show();
    ASSERT_EQ(window.windowTitle(), "TREND");
    ASSERT_TRUE(window.following());
    // The points checked below are those put in the charts by this first draw.
    ASSERT_GE(window.draws(), 1);
    QChart* speed = window.charts().speedChart();

    int stretches = 0;
    for (const QList<QPointF>& points : seriesNamed(speed, FrequencyTrace)) {
        // Adds one for a series that has points; an empty one is no stretch.
        stretches += !points.isEmpty();
        for (const QPointF& p : points) {
            // Half a second is left at each side of the silence, so only points well inside it
            // fail.
            EXPECT_FALSE(p.x() > 5.5 && p.x() < 8.5) << "a point in the silent spell at " << p.x();
            EXPECT_FALSE(p.x() > 20 && p.x() < 25) << "a point while the line was lost at " << p.x();
            // Every real reading fed was 8, so any height but 50 can only come from a missing one.
            EXPECT_DOUBLE_EQ(p.y(), 50.0) << "a missing reading drawn as a value at " << p.x();
        }
    }
    EXPECT_EQ(stretches, 3); // before the silence, after it, after the loss

    const auto lost = seriesNamed(speed, "line lost");
    ASSERT_EQ(lost.size(), 1u);
    ASSERT_FALSE(lost[0].isEmpty());
    // The mark runs from the time given to lineLost to the time given to lineBack.
    EXPECT_DOUBLE_EQ(lost[0].front().x(), 20.0);
    EXPECT_DOUBLE_EQ(lost[0].back().x(), 25.0);
}

// Readings run from 0 to 398 s in a session 400 s old, so the followed view, the held span of 40
// to 90 and the whole session are easy to tell apart.
TEST(TrendWindow, ADragAcrossAChartHoldsBothOnThatSpanAndFollowingComesBack)
{
    Session s(400);
    for (int t = 0; t < 400; t += 2)
        s.read(t, 16, 200);
    TrendWindow window(s.trend);
    window.show();
    EXPECT_GT(window.shownSpan().first, 200.0); // following the last minutes
    // A rubber band sets the time axis of the chart it is drawn on.
    window.charts().lowerTimeAxis()->setRange(40, 90);
    EXPECT_FALSE(window.following());
    EXPECT_EQ(window.shownSpan(), (std::pair<double, double>{40, 90}));
    EXPECT_DOUBLE_EQ(window.charts().speedTimeAxis()->min(), 40);
    EXPECT_DOUBLE_EQ(window.charts().speedTimeAxis()->max(), 90);
    EXPECT_EQ(window.pauseButton()->text(), "FOLLOW");

    window.showWholeSession();
    EXPECT_DOUBLE_EQ(window.shownSpan().first, 0);
    // The span has to reach the session's age, 400 s, and not just the last reading at 398.
    EXPECT_GE(window.shownSpan().second, 400);

    // One button does both jobs: it reads FOLLOW while the view is held and PAUSE while it
    // follows, so this click must find the view held.
    QTest::mouseClick(window.pauseButton(), Qt::LeftButton);
    EXPECT_TRUE(window.following());
    EXPECT_EQ(window.pauseButton()->text(), "PAUSE");
    EXPECT_GT(window.shownSpan().first, 200.0);
}

TEST(TrendWindow, DrawsNoMoreOftenThanItsIntervalWhateverTheLineReportsAndNotWhilePaused)
{
    // The session starts now because the feed stamps its readings with the real clock.
    Session s(0);
    TrendWindow window(s.trend);
    window.show();
    // Readings far faster than any line carries them.
    QTimer feed;
    int n = 0;
    // The reading runs through 0 to 15, so each differs from the one before and there is always
    // something new to draw.
    QObject::connect(&feed, &QTimer::timeout, [&] { s.trend.readingTaken(12, n++ % 16, Clock::now()); });
    feed.start(5);
    QElapsedTimer elapsed;
    // Started before the first count is taken, so the measured time covers every draw counted.
    elapsed.start();
    const int before = window.draws();
    QTest::qWait(2 * TrendWindow::DrawIntervalMs + TrendWindow::DrawIntervalMs / 2);
    const int drawn = window.draws() - before;
    EXPECT_GE(drawn, 1);
    // The wait is two and a half intervals, which the whole-number division turns into 2 draws at
    // most. Using the measured time lets a slow machine that waits longer draw more.
    EXPECT_LE(drawn, elapsed.elapsed() / TrendWindow::DrawIntervalMs);

    window.pause();
    // The feed is still running here, so an unchanged count shows that pausing holds back draws
    // and not that readings stopped.
    const int paused = window.draws();
    QTest::qWait(TrendWindow::DrawIntervalMs + 200);
    EXPECT_EQ(window.draws(), paused);
    window.hide();
    window.follow();
    // Counted after follow(), so a draw made by that call itself is not held against the hidden
    // window.
    const int hidden = window.draws();
    QTest::qWait(TrendWindow::DrawIntervalMs + 200);
    EXPECT_EQ(window.draws(), hidden);
}

// A failed save returns false and names the path in the error, and the readings stay in the trend:
// writing them to a stream afterwards still gives the row, with the raw byte 144 beside its value
// 84 and an empty phase.
TEST(SessionTrend, SavingWhereNothingCanBeWrittenSaysSo)
{
    Session s(10);
    s.read(1, 27, 144);
    QString error;
    EXPECT_FALSE(s.trend.saveCsv(QStringLiteral("/nonexistent-folder/readings.csv"), &error));
    EXPECT_EQ(error, "Cannot write /nonexistent-folder/readings.csv.");
    std::ostringstream out;
    s.trend.writeCsv(out);
    EXPECT_EQ(out.str(), "time [s],register,raw byte,value,unit,phase\n1.000,27,144,84,0-100,\n");
}
