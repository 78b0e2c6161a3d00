/*
 * Compares the time of register exchanges with a line record attached to the panel's port and with
 * none. Blocks alternate between the two on one open line and fill two series of samples. The
 * record is then closed and read back to check its pacing, the cost of stamping one byte is timed
 * alone, and the medians, tails and checks go into one printed table.
 */
#include "bench/line_record_pacing.h"

#include "bench/machine.h"
#include "bench/simulated_panel.h"
#include "bench/stats.h"
#include "bench/table.h"
#include "drive/register_map.h"
#include "line/line_record.h"
#include "simulator/answer_timing.h"
#include "simulator/drive_simulator.h"
#include "windows/panel_window.h"

#include <QTemporaryDir>

#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

namespace kestra::bench {

namespace {

using Clock = std::chrono::steady_clock;
using Cells = std::array<std::string, 6>;

// With 20 ms per read and 40 ms per write at the least, ten reads and five writes take 200 ms
// each, so a block spends about the same time on both kinds.
constexpr int ReadsPerBlock = 10;
constexpr int WritesPerBlock = 5;
constexpr int Stamps = 20000;
constexpr int FastestRamp = 15;
// A change in the median below this is none that the line could feel: a
// twentieth of the wait's own overshoot target, 0.5 % of a read.
constexpr double NoChangeMs = 0.1;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Series {
    std::vector<double> readMs, writeMs;
};

// Appends one block's times to the series it is given, so the caller decides by its choice of
// series which side of the comparison the block counts for.
void exchangeBlock(windows::PanelWindow& panel, Series& into)
{
    for (int i = 0; i < ReadsPerBlock; ++i) {
        const auto start = Clock::now();
        panel.exchange().ReadRegister(Register::Status);
        into.readMs.push_back(msSince(start));
    }
    for (int i = 0; i < WritesPerBlock; ++i) {
        panel.Ram_Number = Register::RampRate;
        panel.VVaalluuee = FastestRamp;
        // The clock starts after the register and value are set, so only the exchange itself is
        // timed.
        const auto start = Clock::now();
        panel.exchange().WriteRegister();
        into.writeMs.push_back(msSince(start));
    }
}

std::string ms(double value) { return fixed(value, 3) + " ms"; }

// Appended to a string of its own: g++ 12 warns (-Wrestrict) on a short
// literal put before a temporary string with +.
std::string signedMs(double value)
{
    // A negative number brings its own sign, so only zero and above need one added: 0.05 becomes
    // "+0.050 ms".
    std::string text = value >= 0 ? "+" : "";
    text += fixed(value, 3);
    text += " ms";
    return text;
}

// Takes a copy, so the series handed in stays whole and in order for the figures made from it
// later.
double medianOf(std::vector<double> samples) { return spreadOf(std::move(samples)).median; }

// What stamping a byte costs the line's thread, alone.
Spread stampCostUs(const QString& path)
{
    // When the file can't be opened the result is an empty Spread, which the table's check on the
    // count turns into a missed target.
    auto record = LineRecord::open(path, nullptr);
    if (!record)
        return {};
    std::vector<double> us;
    us.reserve(Stamps);
    for (int i = 0; i < Stamps; ++i) {
        const auto start = Clock::now();
        record->sent(static_cast<std::uint8_t>(i));
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return spreadOf(std::move(us));
}

} // namespace

int runLineRecordBench(const Plan& plan)
{
    SimulatedPanel line;
    if (!line.open())
        return 1;
    windows::PanelWindow& panel = line.panel();
    QString reason;
    QTemporaryDir dir;
    const QString recordPath = dir.filePath("line.txt");
    auto record = LineRecord::open(recordPath, &reason);
    if (!record) {
        std::fprintf(stderr, "kestra-bench: %s\n", qPrintable(reason));
        return 1;
    }

    // At least one block per side, so neither series is empty even if the plan asks for none.
    const int blocks = std::max(1, plan.recordBlocks);
    std::fprintf(stderr, "kestra-bench: %d blocks of %d reads and %d writes, without and with a line record...\n",
                 blocks, ReadsPerBlock, WritesPerBlock);
    Series without, with;
    for (int b = 0; b < 2 * blocks; ++b) {
        // Even blocks run without the record and odd ones with it: two blocks a side run as
        // without, with, without, with.
        const bool recording = b % 2 == 1;
        panel.MSComm1().setLineRecord(recording ? record.get() : nullptr);
        exchangeBlock(panel, recording ? with : without);
    }
    // Detached before the record is destroyed, so the port is not left with a pointer to it. The
    // file is read back only after that.
    panel.MSComm1().setLineRecord(nullptr);
    record.reset(); // written out and closed

    const auto trace = sim::readTraceFile(recordPath.toStdString());
    const auto violations = sim::checkTrace(trace, 0);
    const sim::AnswerTiming answers = sim::answerTiming(trace);
    const Spread stamp = stampCostUs(dir.filePath("stamps.txt"));

    // How far two halves of the same series, both without a record, lie apart.
    const std::size_t half = without.readMs.size() / 2;
    // Gives a scale for the change in the medians: with 500 reads, the first 250 are set against
    // the last 250.
    const double noiseMs =
        std::abs(medianOf({without.readMs.begin(), without.readMs.begin() + static_cast<std::ptrdiff_t>(half)}) -
                 medianOf({without.readMs.begin() + static_cast<std::ptrdiff_t>(half), without.readMs.end()}));

    std::vector<Cells> lines{{"measure", "without record", "with record", "with - without", "target", ""}};
    auto compare = [&](const std::string& name, const std::vector<double>& a, const std::vector<double>& b,
                       bool judged) {
        const Spread sa = spreadOf(a), sb = spreadOf(b);
        const std::pair<const char*, double Spread::*> figures[] = {
            {"median", &Spread::median}, {"p99", &Spread::p99}, {"max", &Spread::max}};
        // Only the median is judged, and only it shows the sample count; p99 and max are listed
        // for information. A median change of +0.04 ms reads as no measurable change, while
        // exactly 0.1 ms counts as measurable because the comparison is strict.
        for (const auto& [figure, member] : figures) {
            const double change = sb.*member - sa.*member;
            const bool isMedian = member == &Spread::median;
            const bool none = std::abs(change) < NoChangeMs;
            lines.push_back({name + ", " + figure + (isMedian ? " (" + std::to_string(sa.count) + " each)" : ""),
                             ms(sa.*member), ms(sb.*member), signedMs(change),
                             judged && isMedian ? "change under " + fixed(NoChangeMs, 1) + " ms" : "-",
                             judged && isMedian ? (none ? "no measurable change" : "MEASURABLE CHANGE") : ""});
        }
    };
    compare("read (address byte, 20 ms wait, answer)", without.readMs, with.readMs, true);
    compare("write (two bytes, two 20 ms waits)", without.writeMs, with.writeMs, true);
    lines.push_back({"read median, two halves of the series without record", "", "", ms(noiseMs), "-", ""});
    lines.push_back({"stamping one byte on the line's thread, median (max of " + std::to_string(stamp.count) + ")", "",
                     fixed(stamp.median, 3) + " us (" + fixed(stamp.max, 1) + " us)", "", "< 10 us median",
                     stamp.count > 0 && stamp.median < 10 ? "met" : "MISSED"});
    // An empty trace has no violations either, so it must also hold bytes to count as met.
    lines.push_back({"the record: bytes, checked at no tolerance", "",
                     std::to_string(trace.size()) + " bytes, " + std::to_string(violations.size()) + " violations", "",
                     "0 violations", violations.empty() && !trace.empty() ? "met" : "MISSED"});

    std::printf("\nline record (KESTRA_TRACE), %s: pacing without and with a record, alternating blocks of %d reads "
                "and %d writes\n",
                machineLine().c_str(), ReadsPerBlock, WritesPerBlock);
    std::printf("the record's %s\n\n", sim::answerTimingText(answers).c_str());
    std::fputs(markdownTable(lines).c_str(), stdout);
    std::fflush(stdout);
    // A missed target or a measurable change does not alter the status.
    return 0;
}

} // namespace kestra::bench
