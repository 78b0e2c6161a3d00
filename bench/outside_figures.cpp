/*
 * Measures the program as separate processes on an X server started for the purpose, and turns the
 * comparison with the C reference into table rows. The X server lives as long as the measuring
 * function, and its display name is passed to what is started. Failures travel as text in a "why"
 * field, which the rows show in place of figures. One entry point returns the figures for another
 * table, the other prints a table of its own.
 */
#include "bench/outside_figures.h"

#include "bench/machine.h"
#include "bench/x_server.h"

#include <QCoreApplication>

#include <cstdio>

namespace kestra::bench {

namespace {

// The whole program against the C reference: the ratio of their CPU, and
// each one's wake-ups per byte on the line (the bytes it sent and the
// drive's answers), the least being about one.
constexpr double CpuOverReferenceTarget = 2.0;
constexpr double WakeUpsPerByteTarget = 1.2;

WholeProgramCost measureWhole(const QString& binDir, const std::string& display, const Plan& plan)
{
    std::fprintf(stderr, "kestra-bench: the program and the C reference side by side, %.1f s, %d times...\n",
                 seconds(plan.wholeRun), plan.wholePairs);
    return measureWholeProgram(binDir, display, plan.wholeRun, plan.wholePairs);
}

} // namespace

// Start-up is measured first and the whole program after it, one at a time on the same display, so
// neither loads the other.
OutsideFigures measureOutside(const Plan& plan)
{
    OutsideFigures figures;
    XServer x;
    // Without a display neither part can run, so both carry the same reason.
    if (!x.start(&figures.startupWhy)) {
        figures.whole.why = figures.startupWhy;
        return figures;
    }
    const QString binDir = QCoreApplication::applicationDirPath();
    std::fprintf(stderr, "kestra-bench: start-up of the program...\n");
    figures.startup =
        measureProcessStartup(binDir + QStringLiteral("/kestra"), x.display(), plan.startupRuns, &figures.startupWhy);
    figures.whole = measureWhole(binDir, x.display(), plan);
    return figures;
}

// Appends to the rows already there. A non-empty reason means there are no figures to show: two
// rows then say "n/a" with the reason, still beside their targets, and the costs are not used.
void addWholeProgramRows(std::vector<Row>& rows, const WholeProgramCost& whole)
{
    const LineProcessCost& p = whole.program;
    const LineProcessCost& r = whole.reference;
    if (!whole.why.isEmpty()) {
        const std::string na = "n/a: " + whole.why.toStdString();
        rows.push_back({"CPU, bin/kestra under Xvfb (all threads) / C reference, cycle run", na, "", "",
                        "<= " + fixed(CpuOverReferenceTarget, 0), ""});
        rows.push_back(
            {"wake-ups of bin/kestra per byte and answer", na, "", "", "<= " + fixed(WakeUpsPerByteTarget, 1), ""});
        return;
    }
    // For example "120 bytes (80 writes) + 40 answers", the counts that the wake-ups are set
    // against.
    const auto bytes = [](const LineProcessCost& c) {
        return std::to_string(c.bytesSent) + " bytes (" + std::to_string(c.writes) + " writes) + " +
               std::to_string(c.bytesAnswered) + " answers";
    };
    const std::string ofPair = whole.ratios.size() > 1 ? " (the median pair)" : "";
    rows.push_back({"CPU, bin/kestra under Xvfb, all threads, " + fixed(p.seconds, 1) + " s of a cycle run" + ofPair,
                    percent(p.cpuPercent), "", "", "", ""});
    rows.push_back(
        {"CPU, C reference, the same bytes on a twin line at the same time, " + fixed(r.seconds, 1) + " s" + ofPair,
         percent(r.cpuPercent), "", "", "", ""});
    // The ratio is shown and judged only if the reference used measurable CPU; at zero the row has
    // "-" and no verdict.
    const double ratio = WholeProgramCost::ratio(p, r);
    // Lists each pair's ratio in stored order, such as "1.40, 1.62, 1.51", so the scatter behind
    // the median can be seen. With a single pair the list is left out of the label.
    std::string pairs;
    for (const double each : whole.ratios)
        pairs += (pairs.empty() ? "" : ", ") + fixed(each, 2);
    const std::string median = whole.ratios.size() > 1 ? ", the median of " + pairs + " in turn" : "";
    rows.push_back({"CPU, bin/kestra / C reference" + median, r.cpuPercent > 0 ? fixed(ratio, 2) : "-", "", "",
                    "<= " + fixed(CpuOverReferenceTarget, 0),
                    r.cpuPercent > 0 ? verdict(ratio <= CpuOverReferenceTarget) : ""});
    rows.push_back(
        {"wake-ups of bin/kestra per byte and answer (" + std::to_string(p.wakeUps) + " for " + bytes(p) + ")",
         fixed(p.wakeUpsPerByte(), 2), "", "", "<= " + fixed(WakeUpsPerByteTarget, 1),
         verdict(p.wakeUpsPerByte() <= WakeUpsPerByteTarget)});
    rows.push_back(
        {"wake-ups of the C reference per byte and answer (" + std::to_string(r.wakeUps) + " for " + bytes(r) + ")",
         fixed(r.wakeUpsPerByte(), 2), "", "", "", ""});
    // Given per second so that runs of different length compare: 60 switches in 40 s are 1.5. A
    // run of no length shows 0 instead of dividing by zero.
    rows.push_back({"preemptions (involuntary switches), bin/kestra / C reference, per second",
                    fixed(p.seconds > 0 ? p.preemptions / p.seconds : 0, 1) + " / " +
                        fixed(r.seconds > 0 ? r.preemptions / r.seconds : 0, 1),
                    "", "", "", ""});
}

int runWholeProgramBench(const Plan& plan)
{
    XServer x;
    WholeProgramCost whole;
    if (!x.start(&whole.why))
        return 1;
    whole = measureWhole(QCoreApplication::applicationDirPath(), x.display(), plan);
    std::vector<Row> rows;
    addWholeProgramRows(rows, whole);
    std::printf("kestra-bench %s\n\n", machineLine().c_str());
    std::fputs(markdownTable(rows).c_str(), stdout);
    std::fflush(stdout);
    // The table is printed even when measuring failed, with its "n/a" rows, and the status then is
    // 1. A missed target still gives 0.
    return whole.why.isEmpty() ? 0 : 1;
}

} // namespace kestra::bench
