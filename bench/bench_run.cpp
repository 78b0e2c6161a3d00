#include "bench/bench_run.h"

#include "bench/click_poster.h"
#include "bench/cycle_run.h"
#include "bench/exchange_cost.h"
#include "bench/line_record_pacing.h"
#include "bench/machine.h"
#include "bench/outside_figures.h"
#include "bench/proc_status.h"
#include "bench/receive_path_cost.h"
#include "bench/simulated_panel.h"
#include "bench/spinning_wait.h"
#include "bench/startup.h"
#include "bench/table.h"
#include "bench/trend_cost.h"
#include "bench/wait_series.h"
#include "bench/wake_ups.h"
#include "drive/drive_codes.h"
#include "drive/register_map.h"
#include "exchange/paced_wait.h"
#include "simulator/drive_simulator.h"
#include "windows/panel_window.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <optional>
#include <unistd.h>

namespace kestra::bench {

namespace {

// Events while a wait runs: about as often as a run's answers, readouts and clicks together.
constexpr auto BusyEventSpacing = std::chrono::microseconds(5000);
// Held clicks run at the latest after the exchange in flight; this is ample.
constexpr int DrainMs = 200;

std::string ms(double value) { return fixed(value, 3) + " ms"; }

std::string ratioOf(double ours, double spinning) { return spinning > 0 ? fixed(ours / spinning, 2) : "-"; }

// The program's wait against the spinning loop, for one kind of wait.
struct WaitComparison {
    std::string name; // "20 ms wait", ...
    WaitSeriesResult ours, spinning;
};

WaitComparison compareWaits(const std::string& name, int milliseconds, int count, bool busy)
{
    auto series = [&](const WaitFunction& wait) {
        std::optional<WakeUps> events;
        if (busy)
            events.emplace(BusyEventSpacing);
        return measureWaits(wait, milliseconds, count);
    };
    std::fprintf(stderr, "kestra-bench: %d x %s...\n", count, name.c_str());
    return {name, series(pacedWait), series(spinningWait)};
}

void addWaitRows(std::vector<Row>& rows, const WaitComparison& c)
{
    const Spread& o = c.ours.overshootMs;
    const Spread& s = c.spinning.overshootMs;
    const std::string name = c.name + " overshoot";
    const bool neverShort = c.ours.shortWaits == 0;
    rows.push_back({name + " min (" + std::to_string(o.count) + " waits)", ms(o.min), ms(s.min), ratioOf(o.min, s.min),
                    ">= 0, never short", verdict(neverShort)});
    rows.push_back({name + " median", ms(o.median), ms(s.median), ratioOf(o.median, s.median), "< 0.5 ms",
                    verdict(o.median < 0.5)});
    rows.push_back({name + " p99", ms(o.p99), ms(s.p99), ratioOf(o.p99, s.p99), "< 2 ms", verdict(o.p99 < 2.0)});
    rows.push_back({name + " max", ms(o.max), ms(s.max), ratioOf(o.max, s.max), "", ""});
    rows.push_back({"CPU over the " + c.name + " series", percent(c.ours.cpuPercent), percent(c.spinning.cpuPercent),
                    ratioOf(c.ours.cpuPercent, c.spinning.cpuPercent), "< 2 % of a core",
                    verdict(c.ours.cpuPercent < 2.0)});
}

void addTrendRows(std::vector<Row>& rows, const TrendCost& trend)
{
    rows.push_back({"CPU added by keeping the session's readings (an hour's already kept), " +
                        fixed(trend.runSeconds, 1) + " s cycle run in turns",
                    percent(trend.keptPercent - trend.barePercent), "", "", "", ""});
    rows.push_back(
        {"CPU added by the TREND window open, following the run (" + fixed(trend.drawsPerSecond, 2) + " draws/s)",
         percent(trend.openPercent - trend.keptPercent), "", "", "<= 0.3 % of a core",
         verdict(trend.completed && trend.openPercent - trend.keptPercent <= 0.3)});
}

TrendCost measureTrend(windows::PanelWindow& panel, const Plan& plan)
{
    std::fprintf(stderr, "kestra-bench: three cycle runs of %.1f s in %d turns for the TREND window...\n",
                 seconds(plan.trendRun), plan.trendTurns);
    return measureTrendCost(panel.line(), plan.trendRun, plan.trendTurns);
}

std::string ratioCell(const Spread& ratio) { return fixed(ratio.median, 3) + " (" + fixed(ratio.max, 3) + ")"; }

// Median, p99 and max of a ratio, for the rows that hold the p99 to a target.
std::string ratioSpreadCell(const Spread& ratio)
{
    return fixed(ratio.median, 3) + " / " + fixed(ratio.p99, 3) + " (" + fixed(ratio.max, 3) + ")";
}

// Any path's reads: at most 5 % over the earliest moment the answer is
// complete as a rule and 25 % at worst but one in a hundred; a prompt
// drive's reads stay about the 20 ms the line needs anyway.
constexpr double ReadMedianTarget = 1.05;
constexpr double ReadP99Target = 1.25;
constexpr double PromptReadMedianTarget = 1.03;
// A silent drive costs a read no more than this while the line has shown
// no answer later than it.
constexpr double SilentReadTargetMs = 60.0;
// When each path's answer is readable after its request, at the latest. An
// outlier is delayed by OutlierAnswerMs less that, so it comes by 45 ms.
constexpr int OutlierAnswerMs = 45;
constexpr int PromptAnswerMs = 11;
constexpr int Uart16550AnswerMs = 28;
constexpr int UsbLatestAnswerMs = 27;
// A request and its answer on the wire at 2400 baud: the drive's latency is this much less than the answer's.
constexpr int WireMs = 8;

// The control panel on a simulated drive of its own, shown; nullptr once it said why not.
std::unique_ptr<SimulatedPanel> shownPanel()
{
    auto line = std::make_unique<SimulatedPanel>();
    if (!line->open())
        return nullptr;
    line->panel().show();
    return line;
}

} // namespace

int runBench(const Plan& plan, std::chrono::steady_clock::time_point processStart)
{
    const double inProcessStartupMs = measureInProcessStartupMs(processStart);
    // Deferred, it runs where its figures are taken, after the rest.
    auto outsideFigures = std::async(plan.outsideAlongside ? std::launch::async : std::launch::deferred,
                                     [&] { return measureOutside(plan); });

    auto line = shownPanel();
    if (!line)
        return 1;
    sim::DriveSimulator& simulator = line->simulator();
    windows::PanelWindow& panel = line->panel();

    const WaitComparison waits[] = {
        compareWaits("20 ms wait", RegisterExchange::ShortWaitMs, plan.shortWaits, false),
        compareWaits("100 ms wait", RegisterExchange::LongWaitMs, plan.longWaits, false),
        compareWaits("20 ms wait, events arriving", RegisterExchange::ShortWaitMs, plan.busyWaits, true),
    };

    std::fprintf(stderr, "kestra-bench: exchanges...\n");
    const auto exchanges = measureExchanges(panel, plan.reads, plan.writes);

    std::fprintf(stderr, "kestra-bench: receive paths...\n");
    using PathKind = sim::ReceivePathSetting::Kind;
    std::vector<ReceivePathCase> pathCases{
        {"instant (pty)", {PathKind::Instant, 0}, false, 0, 0, 0},
        {"instant, every 10th answer at 45 ms", {PathKind::Instant, 0}, false, 0, 10, OutlierAnswerMs - PromptAnswerMs},
        {"16550", {PathKind::Uart16550, 0}, false, 0, 0, 0},
        {"16550, every 10th answer at 45 ms",
         {PathKind::Uart16550, 0},
         false,
         0,
         10,
         OutlierAnswerMs - Uart16550AnswerMs},
        {"USB, 16 ms timer", {PathKind::Usb, 16}, false, 0, 0, 0},
        {"USB, every 10th answer 18 ms later (45 ms at most)",
         {PathKind::Usb, 16},
         false,
         0,
         10,
         OutlierAnswerMs - UsbLatestAnswerMs},
        {"16550, echoed writes", {PathKind::Uart16550, 0}, true, 0, 0, 0},
        {"USB, echoed writes", {PathKind::Usb, 16}, true, 0, 0, 0},
        {"instant, writes echoed 30 ms late", {PathKind::Instant, 0}, true, 30, 0, 0},
        {"instant, writes echoed 40 ms late", {PathKind::Instant, 0}, true, 40, 0, 0},
        // Answers later than the first give-up, now and then, and on a line
        // whose answer times spread and that picks up noise.
        {"instant, every 10th answer at 70 ms", {PathKind::Instant, 0}, false, 0, 10, 70 - PromptAnswerMs},
        {"instant, every 10th answer at 120 ms", {PathKind::Instant, 0}, false, 0, 10, 120 - PromptAnswerMs},
        {"answers spread 10-27 ms, noise every 80 ms on average",
         {PathKind::Instant, 0},
         false,
         0,
         0,
         0,
         10 - WireMs,
         27 - WireMs,
         80}};
    if (plan.receivePaths < static_cast<int>(pathCases.size()))
        pathCases.erase(pathCases.begin() + std::max(0, plan.receivePaths), pathCases.end());
    const auto paths = measureReceivePaths(panel, simulator, pathCases, plan.warmUpReads, plan.pathReads,
                                           plan.pathWrites, plan.silentReads);

    std::fprintf(stderr, "kestra-bench: cycle run of %.1f s...\n", seconds(plan.cycleRun));
    // The run on a session of its own, as an operator starts one: the receive paths
    // left the last session expecting what their drives did (writes echoed late),
    // which this drive does not, and its first writes would wait to learn so again.
    panel.hide();
    auto runLine = shownPanel();
    if (!runLine)
        return 1;
    sim::DriveSimulator& runSimulator = runLine->simulator();
    windows::PanelWindow& runPanel = runLine->panel();
    // The operator switches the drive on from the panel before a run, as TURN ON
    // does: the session's first write (which waits once to learn whether the drive
    // echoes) is behind it then, as it is for every run an operator starts.
    runPanel.TurnOn();
    runSimulator.clearTrace();
    ClickPoster clicks(runPanel.line(), plan.clicks, plan.cycleRun / (plan.clicks + plan.clicks / 4 + 1));
    clicks.start();
    const auto run = runCycle(runPanel.line(), plan.cycleRun);
    clicks.stop();
    pacedWait(DrainMs);
    const auto lineViolations = sim::checkTrace(runSimulator.trace());
    const long peakKb = procStatusKb(getpid(), "VmHWM");
    const Spread clickMs = spreadOf(clicks.delaysMs());

    const TrendCost trend = measureTrend(runPanel, plan);
    // Ended before the program is measured as a process beside the reference: the
    // simulators' threads and the panels' windows would share its cores.
    runLine.reset();
    line.reset();

    const OutsideFigures outside = outsideFigures.get();
    const auto& startup = outside.startup;
    const QString& why = outside.startupWhy;

    std::vector<Row> rows;
    for (const WaitComparison& c : waits)
        addWaitRows(rows, c);
    rows.push_back({"read time / 20 ms, median (max)", ratioCell(exchanges.readRatio), "", "", "<= 1.03",
                    verdict(exchanges.readRatio.median <= 1.03)});
    rows.push_back({"write time / 40 ms, median (max)", ratioCell(exchanges.writeRatio), "", "", "<= 1.03",
                    verdict(exchanges.writeRatio.median <= 1.03)});
    for (const ReceivePathCost& p : paths) {
        const bool prompt =
            p.path.setting.kind == sim::ReceivePathSetting::Kind::Instant && p.path.outlierEveryNth == 0;
        const double medianTarget = prompt ? PromptReadMedianTarget : ReadMedianTarget;
        const std::string wrong = (p.wrongReadings ? ", " + std::to_string(p.wrongReadings) + " WRONG readings" : "") +
                                  (p.missedReadings ? ", " + std::to_string(p.missedReadings) + " missed" : "");
        rows.push_back(
            {"read / earliest complete answer, " + p.path.name + ", median / p99 (max)" + wrong,
             ratioSpreadCell(p.readRatio), "", "",
             "median <= " + fixed(medianTarget, 2) + ", p99 <= " + fixed(ReadP99Target, 2),
             verdict(p.readRatio.median <= medianTarget && p.readRatio.p99 <= ReadP99Target && p.wrongReadings == 0)});
        rows.push_back({"write / earliest complete answers, " + p.path.name + ", median (max)", ratioCell(p.writeRatio),
                        "", "", "", ""});
    }
    // The pace a panel polling the drive keeps on each path, and what it
    // loses: a missing reading is allowed, another exchange's byte never.
    for (const ReceivePathCost& p : paths)
        rows.push_back({"pace of reads, " + p.path.name + ": reads a second, share missed",
                        fixed(p.readsPerSecond, 1) + " /s, " + fixed(p.missedPercent, 1) + " % missed", "", "",
                        "no wrong reading", verdict(p.wrongReadings == 0)});
    // Where a path's answers, outliers included, come by 45 ms, a silent
    // drive's read must stay within the target; where the line has shown
    // later answers, a read waits for them.
    for (const ReceivePathCost& p : paths) {
        const bool answersBy45 =
            p.path.outlierMs + PromptAnswerMs <= OutlierAnswerMs && p.path.spreadMaxMs + WireMs <= OutlierAnswerMs;
        rows.push_back({"read of a silent drive, " + p.path.name + ", median (max)",
                        ms(p.silentReadMs.median) + " (" + fixed(p.silentReadMs.max, 1) + ")", "", "",
                        answersBy45 ? "<= " + fixed(SilentReadTargetMs, 0) + " ms" : "-",
                        answersBy45 ? verdict(p.silentReadMs.max <= SilentReadTargetMs) : ""});
    }
    rows.push_back({"CPU during a " + fixed(run.wallSeconds, 1) + " s cycle run (main thread)", percent(run.cpuPercent),
                    "", "", "< 2 % of a core", verdict(run.completed && run.cpuPercent < 2.0)});
    addTrendRows(rows, trend);
    rows.push_back({"click to handler, median (" + std::to_string(clickMs.count) + " of " +
                        std::to_string(clicks.posted()) + " clicks)",
                    ms(clickMs.median), "", "", "", ""});
    rows.push_back({"click to handler, max", ms(clickMs.max), "", "", "< 45 ms",
                    verdict(clickMs.count == clicks.posted() && clickMs.count > 0 && clickMs.max < 45.0)});
    rows.push_back({"start-up, main() to Baud window painted (in-process, offscreen)", ms(inProcessStartupMs), "", "",
                    "< 300 ms", verdict(inProcessStartupMs >= 0 && inProcessStartupMs < 300.0)});
    if (startup)
        rows.push_back(
            {"start-up, bin/kestra fork to \"SET COM PORT\" mapped (Xvfb), median of " + std::to_string(startup->runs),
             ms(startup->medianMs) + " (" + fixed(startup->minMs, 1) + "-" + fixed(startup->maxMs, 1) + ")", "", "",
             "< 300 ms", verdict(startup->medianMs < 300.0)});
    else
        rows.push_back(
            {"start-up, bin/kestra as a process (Xvfb)", "n/a: " + why.toStdString(), "", "", "< 300 ms", ""});
    addWholeProgramRows(rows, outside.whole);
    rows.push_back({"peak memory, this process after the run (VmHWM)", fixed(peakKb / 1024.0, 1) + " MB", "", "",
                    "< 60 MB", verdict(peakKb > 0 && peakKb < 60 * 1024)});
    if (startup)
        rows.push_back({"peak memory, bin/kestra at its first window (VmHWM)",
                        fixed(startup->peakResidentKb / 1024.0, 1) + " MB", "", "", "< 60 MB",
                        verdict(startup->peakResidentKb > 0 && startup->peakResidentKb < 60 * 1024)});

    std::printf("kestra-bench %s\n", machineLine().c_str());
    std::printf("cycle run: %s, %d frequency readouts; line trace as the simulator stamped it: %zu gaps under 20 ms; "
                "unanswered reads: %d\n",
                run.completed ? "completed" : "did NOT complete", run.readouts, lineViolations.size(),
                exchanges.unansweredReads);
    // The simulator stamps a byte when its thread gets to it, which on a
    // busy machine can be milliseconds after the program sent it; the wait
    // rows above are the program's own account of its pacing.
    if (!lineViolations.empty())
        std::printf("  first: %s\n", lineViolations.front().what.c_str());
    std::printf("\n");
    std::fputs(markdownTable(rows).c_str(), stdout);
    std::fflush(stdout);
    return plan.lineRecordAfter ? runLineRecordBench(plan) : 0;
}

int runTrendBench(const Plan& plan)
{
    const auto line = shownPanel();
    if (!line)
        return 1;
    line->simulator().setRegister(Register::TurnOn, TurnOnCode);
    const TrendCost trend = measureTrend(line->panel(), plan);
    std::vector<Row> rows;
    addTrendRows(rows, trend);
    std::printf("kestra-bench %s\n\n", machineLine().c_str());
    std::fputs(markdownTable(rows).c_str(), stdout);
    std::fflush(stdout);
    return 0;
}

} // namespace kestra::bench
