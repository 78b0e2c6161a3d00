/*
 * Turns the line's timed events into one growing run record and hands it out for drawing or as
 * CSV. Each event takes the same path: its clock time becomes seconds since the start, the builder
 * stores it, old readings are compacted if due, and changed() goes out last, so listeners see the
 * finished record.
 */
#include "trend/session_trend.h"

#include "exchange/drive_line.h"
#include "plot/readings_csv.h"

#include <cmath>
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
    keepBounded();
    emit changed();
}

void SessionTrend::registerWritten(int address, int value, Clock::time_point at)
{
    builder_.write(secondsAt(at), address, value);
    keepBounded();
    emit changed();
}

void SessionTrend::lineLost(Clock::time_point at)
{
    builder_.lineLost(secondsAt(at));
    keepBounded();
    emit changed();
}

void SessionTrend::lineBack(Clock::time_point at)
{
    builder_.lineBack(secondsAt(at));
    keepBounded();
    emit changed();
}

void SessionTrend::keepBounded()
{
    // On whole slices, so a slice is compacted once, with all its points.
    const double until = std::floor((run().durationSeconds - FullSeconds) / SliceSeconds) * SliceSeconds;
    // With readings still kept from 0, this first holds at 660 s: (660 - 600) / 5 gives 12 slices,
    // so until is 60. A session under 600 s gives a negative until and is left alone.
    if (until >= run().readingsFromSeconds + CompactStepSeconds)
        builder_.compactBefore(until, SliceSeconds);
}

std::size_t SessionTrend::keptBytes() const
{
    const plot::RunRecord& r = run();
    // Counts capacity, so room reserved but unused is included; sizeof does not evaluate v[0], so
    // an empty vector can be counted too.
    auto bytes = [](const auto& v) { return v.capacity() * sizeof(v[0]); };
    return bytes(r.writes) + bytes(r.readings) + bytes(r.lineLosses) + bytes(r.commandedHz) + bytes(r.frequencyHz) +
           bytes(r.currentMa) + bytes(r.temperature);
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
    // Flushing before the check brings out write errors still hidden in the buffer; a file that
    // never opened fails here too.
    if (out.flush())
        return true;
    if (error)
        *error = QStringLiteral("Cannot write %1.").arg(path);
    return false;
}

} // namespace kestra::trend
