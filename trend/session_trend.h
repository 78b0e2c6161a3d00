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
class SessionTrend : public QObject {
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;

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
    // The readings as the plot tool's --csv writes them.
    void writeCsv(std::ostream& out) const;
    bool saveCsv(const QString& path, QString* error) const;

    // What the line reports.
    void readingTaken(int address, int reading, Clock::time_point at);
    void registerWritten(int address, int value, Clock::time_point at);
    void lineLost(Clock::time_point at);
    void lineBack(Clock::time_point at);

signals:
    // Something new was taken; cheap to handle, as it comes after every exchange.
    void changed();

private:
    Clock::time_point start_;
    plot::RunRecordBuilder builder_;
};

} // namespace kestra::trend
