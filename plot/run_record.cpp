/*
 * Builds a run from writes, reads and line losses, live or out of a stored record.
 * RunRecordBuilder carries two flags between calls, whether the last exchange was a write and
 * whether the line is down, so calls must come in the order things happened. decodeRecord() sorts
 * a record by time and drives the same builder, taking reads from the named list or else pairing
 * them from the bytes.
 */
#include "plot/run_record.h"

#include "drive/register_map.h"
#include "plot/compacted_samples.h"
#include "plot/reading_values.h"
#include "record/program_bytes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kestra::plot {

namespace {

// NaN compares unequal even to itself, so a gap has to be tested with isGap(), not with ==.
constexpr double Gap = std::numeric_limits<double>::quiet_NaN();

// The traces drawn from readings, by register.
std::vector<Sample>* traceOf(RunRecord& run, int address)
{
    switch (address) {
    case Register::FrequencyReading:
        return &run.frequencyHz;
    case Register::DcLinkCurrent:
        return &run.currentMa;
    case Register::HeatsinkTemperature:
        return &run.temperature;
    default:
        return nullptr;
    }
}

} // namespace

bool isGap(const Sample& sample) { return std::isnan(sample.value); }

void RunRecordBuilder::write(double seconds, int address, int value)
{
    // Ends an open loss before reach() runs; with lost_ cleared, later calls no longer move that
    // loss's end.
    carried(seconds);
    run_.writes.push_back({seconds, address, value});
    if (address == Register::FrequencyCommand)
        run_.commandedHz.push_back({seconds, static_cast<double>(value)});
    lastWasWrite_ = true;
    reach(seconds);
}

void RunRecordBuilder::read(double seconds, int address, int reading)
{
    // lastWasWrite_ is set just after a write is appended, and writes are never removed, so back()
    // exists here.
    if (lastWasWrite_ && run_.writes.back().address == address)
        run_.writes.back().readBack = true;
    lastWasWrite_ = false;
    run_.readings.push_back({seconds, address, reading});
    if (std::vector<Sample>* trace = traceOf(run_, address)) {
        const auto value = readingValue(address, reading);
        // A reading without a value still adds a sample, as a gap, so the trace breaks there
        // instead of joining its neighbours.
        trace->push_back({seconds, value ? value->value : Gap});
    }
    reach(seconds);
}

void RunRecordBuilder::lineLost(double seconds)
{
    lastWasWrite_ = false;
    // A repeated report during one loss adds no second span and no second gap; it just extends the
    // end through reach().
    if (!lost_) {
        lost_ = true;
        run_.lineLosses.push_back({seconds, seconds});
        // Nothing is known of the drive while the line is down.
        for (std::vector<Sample>* trace : {&run_.frequencyHz, &run_.currentMa, &run_.temperature})
            trace->push_back({seconds, Gap});
    }
    reach(seconds);
}

void RunRecordBuilder::lineBack(double seconds)
{
    carried(seconds);
    reach(seconds);
}

void RunRecordBuilder::reach(double seconds)
{
    run_.durationSeconds = std::max(run_.durationSeconds, seconds);
    if (lost_)
        run_.lineLosses.back().endSeconds = run_.durationSeconds;
}

void RunRecordBuilder::compactBefore(double untilSeconds, double sliceSeconds)
{
    // The boundary moves forward only; an equal or earlier time changes nothing.
    if (untilSeconds <= run_.readingsFromSeconds)
        return;
    // The old boundary is the start of the range to compact, so readingsFromSeconds must not be
    // moved until this loop is done.
    for (std::vector<Sample>* trace : {&run_.frequencyHz, &run_.currentMa, &run_.temperature})
        compactSamples(*trace, run_.readingsFromSeconds, untilSeconds, sliceSeconds);
    std::vector<Reading>& readings = run_.readings;
    // The binary search relies on readings being in time order. A reading exactly at untilSeconds
    // is kept.
    readings.erase(readings.begin(), std::lower_bound(readings.begin(), readings.end(), untilSeconds,
                                                      [](const Reading& r, double t) { return r.seconds < t; }));
    run_.readingsFromSeconds = untilSeconds;
}

void RunRecordBuilder::carried(double seconds)
{
    if (!lost_)
        return;
    // The end never moves back: if the run had already reached 12 s, a write at 11 s leaves it at
    // 12.
    run_.lineLosses.back().endSeconds = std::max(run_.lineLosses.back().endSeconds, seconds);
    lost_ = false;
}

RunRecord decodeRecord(const std::vector<record::ByteLine>& trace, const std::vector<RecordedRead>& reads)
{
    if (trace.empty() && reads.empty())
        return {};
    std::vector<record::ByteLine> byTime = trace;
    // Stable, so bytes with the same time keep their order; swapping a command byte and its value
    // byte would change both their roles.
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const record::ByteLine& a, const record::ByteLine& b) { return a.us < b.us; });
    std::vector<RecordedRead> readsByTime = reads;
    std::stable_sort(readsByTime.begin(), readsByTime.end(),
                     [](const RecordedRead& a, const RecordedRead& b) { return a.us < b.us; });
    const bool readsNamed = !reads.empty();
    std::int64_t startUs = byTime.empty() ? readsByTime.front().us : byTime.front().us;
    std::int64_t endUs = byTime.empty() ? readsByTime.back().us : byTime.back().us;
    // Time zero is the earlier of the first byte and the first named read, so no time comes out
    // negative.
    if (readsNamed) {
        startUs = std::min(startUs, readsByTime.front().us);
        endUs = std::max(endUs, readsByTime.back().us);
    }
    auto seconds = [startUs](std::int64_t us) { return static_cast<double>(us - startUs) / 1e6; };

    RunRecordBuilder builder;
    std::size_t nextRead = 0;
    // A named read comes after its own bytes and before the next exchange's.
    auto namedReadsUpTo = [&](std::int64_t us) {
        // The comparison is strict: a read stamped with the same microsecond as a program byte is
        // told after that byte's write.
        for (; nextRead < readsByTime.size() && readsByTime[nextRead].us < us; ++nextRead) {
            const RecordedRead& r = readsByTime[nextRead];
            builder.read(seconds(r.us), r.address, r.reading);
        }
    };

    record::ProgramBytes roles;
    int readAddress = -1; // the read whose answer is coming in
    int answerBytes = 0;
    int answer = 0;
    double answerSeconds = 0;
    double readSeconds = 0;
    auto closeRead = [&] {
        // One answer byte gives its value, none or several give -1. The time is the first answer
        // byte's, or the read's own if none came.
        if (readAddress >= 0 && !readsNamed)
            builder.read(answerBytes > 0 ? answerSeconds : readSeconds, readAddress, answerBytes == 1 ? answer : -1);
        readAddress = -1;
    };
    for (const record::ByteLine& e : byTime) {
        if (!e.fromProgram) {
            // Bytes arriving while no read is open are not counted. Further answer bytes raise the
            // count but leave the first byte and its time.
            if (readAddress >= 0 && answerBytes++ == 0) {
                answer = e.byte;
                answerSeconds = seconds(e.us);
            }
            continue;
        }
        // Whatever the program sends next ends the wait for an answer, and the read must reach the
        // builder before a write that follows it.
        closeRead();
        namedReadsUpTo(e.us);
        const record::ProgramByte role = roles.next(e.byte);
        // A command byte alone adds nothing: 197 then 30 becomes one write of 30 to register 5
        // (197 - 192), timed at the 30.
        if (role.role == record::ProgramByte::Role::WriteValue) {
            builder.write(seconds(e.us), role.address, e.byte);
        } else if (role.role == record::ProgramByte::Role::Read) {
            readAddress = role.address;
            readSeconds = seconds(e.us);
            answerBytes = 0;
        }
    }
    closeRead();
    namedReadsUpTo(std::numeric_limits<std::int64_t>::max());
    // Stretches the run to the last byte, even one that led to no write or read.
    builder.reach(seconds(endUs));
    builder.countBytes(static_cast<int>(byTime.size()));
    return builder.run();
}

} // namespace kestra::plot
