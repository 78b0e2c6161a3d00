#include "trend/session_trend.h"

#include "link/drive_line.h"
#include "plot/readings_csv.h"

#include <fstream>

namespace kestra::trend {

SessionTrend::SessionTrend(Clock::time_point start, QObject* parent) : QObject(parent), start_(start) {}

SessionTrend::SessionTrend(DriveLine& line, QObject* parent) : SessionTrend(Clock::now(), parent)
{
    connect(&line, &DriveLine::readingTaken, this, &SessionTrend::readingTaken);
    connect(&line, &DriveLine::registerWritten, this, &SessionTrend::registerWritten);
    connect(&line, &DriveLine::lineLost, this, [this] { lineLost(Clock::now()); });
}

double SessionTrend::secondsAt(Clock::time_point at) const
{
    return std::chrono::duration<double>(at - start_).count();
}

void SessionTrend::readingTaken(int address, int reading, Clock::time_point at)
{
    builder_.read(secondsAt(at), address, reading);
    emit changed();
}

void SessionTrend::registerWritten(int address, int value, Clock::time_point at)
{
    builder_.write(secondsAt(at), address, value);
    emit changed();
}

void SessionTrend::lineLost(Clock::time_point at)
{
    builder_.lineLost(secondsAt(at));
    emit changed();
}

void SessionTrend::lineBack(Clock::time_point at)
{
    builder_.lineBack(secondsAt(at));
    emit changed();
}

const plot::RunRecord& SessionTrend::runUntilNow()
{
    builder_.reach(secondsNow());
    return builder_.run();
}

void SessionTrend::writeCsv(std::ostream& out) const { plot::writeReadingsCsv(run(), phases(), out); }

bool SessionTrend::saveCsv(const QString& path, QString* error) const
{
    std::ofstream out(path.toStdString());
    if (out)
        writeCsv(out);
    if (out.flush())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1.").arg(path);
    return false;
}

} // namespace kestra::trend
