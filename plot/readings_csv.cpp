/*
 * Writes a run's readings as comma-separated rows, finding each row's phase in one pass over the
 * spans. The position in the spans is kept from row to row and only moves forward, so readings and
 * spans must both be in time order.
 */
#include "plot/readings_csv.h"

#include "plot/reading_values.h"

#include <cstdio>

namespace kestra::plot {

namespace {

// The phase a time falls in; the spans follow one another in time.
const char* phaseAt(const std::vector<PhaseSpan>& phases, double seconds, std::size_t& from)
{
    // A time on the border of two spans belongs to the earlier: with 0 to 5 and 5 to 9, a reading
    // at 5 gets the first.
    while (from < phases.size() && phases[from].endSeconds < seconds)
        ++from;
    if (from < phases.size() && phases[from].startSeconds <= seconds)
        return phaseName(phases[from].phase);
    return "";
}

} // namespace

void writeReadingsCsv(const RunRecord& run, const std::vector<PhaseSpan>& phases, std::ostream& out)
{
    out << ReadingsCsvHeader << '\n';
    std::size_t span = 0;
    char time[32];
    char value[32];
    for (const Reading& r : run.readings) {
        std::snprintf(time, sizeof time, "%.3f", r.seconds);
        const auto v = readingValue(r.address, r.reading);
        // Cleared for each row, or a missing answer would repeat the value before it.
        value[0] = '\0';
        if (v)
            std::snprintf(value, sizeof value, "%.10g", v->value);
        out << time << ',' << r.address << ',' << r.reading << ',' << value << ',' << readingUnit(r.address) << ','
            << phaseAt(phases, r.seconds, span) << '\n';
    }
}

} // namespace kestra::plot
