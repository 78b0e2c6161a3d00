// Measures how exactly the program keeps the drive's pace and what that
// costs, against the drive simulator on a pseudo-terminal, and prints one
// table beside the same figures for a naive spinning loop and a minimal C
// program on the same line. The usage text below says what it runs.
#include "bench/bench_run.h"
#include "bench/line_record_pacing.h"
#include "bench/outside_figures.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* Usage = R"(usage: kestra-bench [--quick] [--line-record | --trend | --whole]

Measures the program against the drive simulator on a pseudo-terminal and
prints Markdown tables, each figure beside its target:
  - waits of 20 and 100 ms (overshoot, CPU) beside a spinning loop;
  - reads and writes over the least the line allows, on each receive path,
    and reads of a silent drive;
  - the windows' thread's CPU over a cycle run, and clicks during it;
  - what keeping the readings and the TREND window add to a run;
  - start-up of bin/kestra as a process on an X server (Xvfb) of its own,
    and peak memory;
  - bin/kestra as its own process under Xvfb, clicked into a cycle run
    against kestra-drive-sim, beside kestra-bench-reference (a C program
    sending the same bytes at the same pace on the same line): CPU of all
    threads and wake-ups per byte and answer, one after the other,
    three times over, the median pair reported;
  - pacing without and with a line record (KESTRA_TRACE).
The full run takes about twelve minutes and loads the machine little.

  --quick        a smoke run in seconds: every piece with the least counts
                 (the line record's with --quick --line-record), the
                 processes beside the rest; its figures mean nothing
  --line-record  only pacing without and with a line record
  --trend        only what the TREND window costs during a cycle run
  --whole        only bin/kestra under Xvfb beside the C reference
  --help         this text
Exit status: 0 when it could measure, whatever the figures; 1 when it
could not; 2 for an unknown option.
)";

} // namespace

int main(int argc, char** argv)
{
    // Taken before anything else, so that the time handed to runBench also covers option parsing
    // and the construction of QApplication.
    const auto processStart = std::chrono::steady_clock::now();
    bool quick = false;
    bool lineRecordOnly = false;
    bool trendOnly = false;
    bool wholeOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Answers at once, before Qt is set up, whatever valid options came earlier. An unknown
        // option placed before it ends the program first, as arguments are taken in order.
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Options only set flags, so their order is free and --quick combines with each of the
        // others.
        if (std::strcmp(arg, "--quick") == 0)
            quick = true;
        else if (std::strcmp(arg, "--line-record") == 0)
            lineRecordOnly = true;
        else if (std::strcmp(arg, "--trend") == 0)
            trendOnly = true;
        else if (std::strcmp(arg, "--whole") == 0)
            wholeOnly = true;
        else {
            std::fprintf(stderr, "kestra-bench: unknown option %s (--help lists them)\n", arg);
            return 2;
        }
    }
    // Has to come before QApplication is built, which picks its platform plugin then. A value
    // already in the environment is kept; otherwise no display is needed for this process's own
    // windows.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    // Stays 1 unless a benchmark returns and replaces it, so an event loop that ends early counts
    // as a failure to measure.
    int status = 1;
    // Queues the work to run once exec() has started the event loop. Called directly before
    // exec(), the exit() at its end would have no loop to stop and the program would stay in
    // exec() afterwards.
    QTimer::singleShot(0, [&] {
        const kestra::bench::Plan& plan = quick ? kestra::bench::QuickPlan : kestra::bench::FullPlan;
        // If several modes are given the first in this chain wins: --trend, then --whole, then
        // --line-record. With none of them the main benchmark runs, the only one that needs the
        // process's start time.
        status = trendOnly        ? kestra::bench::runTrendBench(plan)
                 : wholeOnly      ? kestra::bench::runWholeProgramBench(plan)
                 : lineRecordOnly ? kestra::bench::runLineRecordBench(plan)
                                  : kestra::bench::runBench(plan, processStart);
        QCoreApplication::exit(status);
    });
    QApplication::exec();
    return status;
}
