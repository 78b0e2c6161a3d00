/*
 * Runs one cycle sequence on the given line, with a phase timer driving the sequencer's ticks and
 * a second timer ending the run, and returns its CPU, duration and readouts.
 */
#include "bench/cycle_run.h"

#include "bench/bench_cycle_view.h"
#include "bench/cpu_meter.h"
#include "cycle/cycle_sequencer.h"
#include "cycle/qt_phase_timer.h"

#include <QTimer>

namespace kestra::bench {

CycleRunResult runCycle(DriveLine& line, std::chrono::milliseconds length)
{
    BenchCycleView view;
    cycle::QtPhaseTimer timer2;
    cycle::CycleSequencer sequencer(line, view, timer2);
    timer2.setTickHandler([&] { sequencer.Timer2Tick(); });

    // The stop button sends nothing: its click only asks the run to end.
    QTimer stopClick;
    stopClick.setSingleShot(true);
    QObject::connect(&stopClick, &QTimer::timeout, [&] { sequencer.StopAndExit(); });
    stopClick.start(length);

    CycleRunResult result;
    // Started after the setup, so that building the sequencer and timers is not counted in the
    // figures.
    const CpuMeter cpu;
    const auto outcome = sequencer.RunCycles();
    result.cpuPercent = cpu.percentOfCore();
    result.wallSeconds = cpu.wallSeconds();
    result.readouts = view.readouts;
    result.completed = outcome == cycle::RunResult::Completed;
    return result;
}

} // namespace kestra::bench
