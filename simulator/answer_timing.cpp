/*
 * Measures how long the drive took to answer each read in a trace and puts the result into one
 * line of text. answerTiming sorts a copy by time and walks it once, with ProgramBytes telling
 * reads from write bytes. A read stays open until the next program byte or the end of the trace,
 * when closeRead counts it. The percentiles come from the sorted first-byte times.
 */
#include "simulator/answer_timing.h"

#include "record/program_bytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kestra::sim {
namespace {

constexpr std::int64_t AnswerWaitUs = 20000;

std::int64_t nearestRank(const std::vector<std::int64_t>& sorted, double fraction)
{
    // With 120 times and 0.99 the rank is ceil(118.8) = 119, so element 118 is taken. The clamp
    // keeps the rank from 1 to the size; sorted must not be empty.
    const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
    return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

std::string msText(std::int64_t us)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f ms", static_cast<double>(us) / 1000.0);
    return text;
}

} // namespace

AnswerTiming answerTiming(const std::vector<TraceEntry>& trace)
{
    // A trace is written as bytes happen, but two stamping threads may put
    // neighbours out of order; the answer is what came after the read.
    std::vector<TraceEntry> byTime = trace;
    std::stable_sort(byTime.begin(), byTime.end(),
                     [](const TraceEntry& a, const TraceEntry& b) { return a.us < b.us; });

    AnswerTiming timing;
    std::vector<std::int64_t> times;
    record::ProgramBytes roles;
    const TraceEntry* read = nullptr; // the read whose answer is being gathered
    int answerBytes = 0;
    std::int64_t firstUs = 0;
    auto closeRead = [&] {
        if (!read)
            return;
        ++timing.reads;
        if (answerBytes == 0) {
            ++timing.unanswered;
        } else {
            times.push_back(firstUs - read->us);
            if (answerBytes > 1)
                ++timing.twoOrMore;
            if (firstUs - read->us > AnswerWaitUs)
                ++timing.laterThanWait;
        }
        read = nullptr;
    };
    for (const TraceEntry& e : byTime) {
        if (!e.fromProgram && e.unasked) {
            ++timing.unasked;
            continue;
        }
        if (!e.fromProgram) {
            // Drive bytes before the first read or after a write belong to no read and are passed
            // over. Only the first byte of an answer sets firstUs.
            if (read && answerBytes++ == 0)
                firstUs = e.us;
            continue;
        }
        // Any program byte ends the open read, a write's command byte included. next() has to see
        // them all in order, or a value byte of 0 to 63 would pass for a read.
        closeRead();
        if (roles.next(e.byte).role == record::ProgramByte::Role::Read) {
            read = &e;
            answerBytes = 0;
        }
    }
    closeRead();

    timing.timed = static_cast<int>(times.size());
    if (!times.empty()) {
        std::sort(times.begin(), times.end());
        timing.medianUs = nearestRank(times, 0.5);
        timing.p99Us = nearestRank(times, 0.99);
        timing.maxUs = times.back();
    }
    return timing;
}

std::string answerTimingText(const AnswerTiming& t)
{
    if (t.reads == 0)
        return "answers: no reads in the trace";
    std::string text = "answers to " + std::to_string(t.reads) + " reads: ";
    if (t.timed > 0)
        text += "median " + msText(t.medianUs) + ", p99 " + msText(t.p99Us) + ", max " + msText(t.maxUs) + "; ";
    text += std::to_string(t.laterThanWait) + " later than 20 ms; " + std::to_string(t.unanswered) + " unanswered; " +
            std::to_string(t.twoOrMore) + " of two bytes or more";
    if (t.unasked > 0)
        text += "; " + std::to_string(t.unasked) + " bytes unasked (noise)";
    return text;
}

} // namespace kestra::sim
