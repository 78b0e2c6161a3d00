#pragma once
#include "plot/phases.h"
#include "plot/run_record.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <ostream>
#include <vector>

namespace kestra {
class DriveLine;
}

namespace kestra::trend {

// Everything the program read and wrote on the line this session, kept for
// the TREND window to show over time and to save: taken from what the line
// reports after each exchange, so the trend costs the line nothing. Times
// are seconds from the start of the session.
//
// A session may run all day, so what it keeps is bounded: every reading of
// the last FullSeconds (more than the window follows) and, before that, of
// each SliceSeconds of the reading traces only the lowest and the highest
// point and their breaks (compactSamples). Writes, line losses and so the
// phases are kept whole: a few writes per phase of a run.
class SessionTrend : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    static constexpr double FullSeconds = 600;
    static constexpr double SliceSeconds = 5;
    // Readings are let go of a minute at a time, so compacting costs nothing
    // noticeable and the full span is between FullSeconds and a minute more.
    static constexpr double CompactStepSeconds = 60;

    // The session starts now.
    explicit SessionTrend(DriveLine& line, QObject* parent = nullptr);
    // Not on a line: fed by hand, from `start`.
    explicit SessionTrend(Clock::time_point start, QObject* parent = nullptr);

    const plot::RunRecord& run() const { return builder_.run(); }
    // The run with its last phase, and a loss still going on, carried on to now.
    const plot::RunRecord& runUntilNow();
    // The run's phases, told from its speed commands as the plot tool tells them.
    std::vector<plot::PhaseSpan> phases() const { return plot::inferPhases(run()); }
    double secondsAt(Clock::time_point at) const;
    double secondsNow() const { return secondsAt(Clock::now()); }
    // The readings as the plot tool's --csv writes them: every one from
    // run().readingsFromSeconds on.
    void writeCsv(std::ostream& out) const;
    bool saveCsv(const QString& path, QString* error) const;
    // What the session's readings, writes and traces take in memory.
    std::size_t keptBytes() const;

    // What the line reports.
    void readingTaken(int address, int reading, Clock::time_point at);
    void registerWritten(int address, int value, Clock::time_point at);
    void lineLost(Clock::time_point at);
    void lineBack(Clock::time_point at);

signals:
    // Something new was taken; cheap to handle, as it comes after every exchange.
    void changed();

private:
    void keepBounded();

    Clock::time_point start_;
    plot::RunRecordBuilder builder_;
};

} // namespace kestra::trend
