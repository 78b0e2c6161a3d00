// Measures how exactly the program keeps the drive's pace and what that
// costs, against the drive simulator on a pseudo-terminal, and prints one
// table beside the same figures for a naive spinning loop.
//
//   kestra-bench          the full run (about four minutes)
//   kestra-bench --quick  shortened counts and run, to see that it works
//   kestra-bench --line-record  only pacing without and with a line record
//   kestra-bench --trend        only what the TREND window costs during a run
#include "bench/bench_run.h"
#include "bench/line_record_pacing.h"

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstring>

int main(int argc, char** argv)
{
    const auto processStart = std::chrono::steady_clock::now();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bool quick = false;
    bool lineRecordOnly = false;
    bool trendOnly = false;
    for (int i = 1; i < argc; ++i) {
        quick = quick || std::strcmp(argv[i], "--quick") == 0;
        lineRecordOnly = lineRecordOnly || std::strcmp(argv[i], "--line-record") == 0;
        trendOnly = trendOnly || std::strcmp(argv[i], "--trend") == 0;
    }

    QApplication app(argc, argv);
    int status = 1;
    QTimer::singleShot(0, [&] {
        const kestra::bench::Plan& plan = quick ? kestra::bench::QuickPlan : kestra::bench::FullPlan;
        status = trendOnly        ? kestra::bench::runTrendBench(plan)
                 : lineRecordOnly ? kestra::bench::runLineRecordBench(plan)
                                  : kestra::bench::runBench(plan, processStart);
        QCoreApplication::exit(status);
    });
    QApplication::exec();
    return status;
}
