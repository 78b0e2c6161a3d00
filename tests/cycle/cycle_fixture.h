#pragma once
// A sequencer on a drive line to the drive simulator, with a fake window.
#include "cycle/cycle_sequencer.h"
#include "cycle/qt_phase_timer.h"
#include "drive/drive_codes.h"
#include "fake_cycle_view.h"
#include "line_ops.h"
#include "simulator/drive_simulator.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>

namespace kestra::cycle::test {

// Short bounds keep a test of a hopeless wait to a second or two.
inline constexpr CycleLimits TestLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)};

class CycleFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        sim = std::make_unique<sim::DriveSimulator>(options);
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        qputenv("KESTRA_COM1", QByteArray::fromStdString(sim->devicePath()));
        line = std::make_unique<DriveLine>();
        ASSERT_TRUE(line->port().setCommPort(1));
        ASSERT_TRUE(line->port().setPortOpen(true)) << line->port().errorText().toStdString();
        ASSERT_TRUE(line->port().setSettings("2400,N,8,1"));
        timer = std::make_unique<QtPhaseTimer>();
        seq = std::make_unique<CycleSequencer>(*line, view, *timer, TestLimits);
        timer->setTickHandler([this] { seq->Timer2Tick(); });
        // Short phases so a whole cycle takes seconds.
        for (int k = 1; k <= 4; ++k)
            view.times[k] = "0.1";
    }
    void TearDown() override
    {
        // Every byte the program sent was paced and no write was left half sent.
        for (const auto& v : lineViolations(sim->trace()))
            ADD_FAILURE() << "at " << v.us << " us: " << v.what;
        seq.reset();
        timer.reset();
        line.reset();
        sim.reset();
        qunsetenv("KESTRA_COM1");
    }

    // A busy machine can stamp a byte late (see BusyMachineToleranceUs); a
    // half write or a gap of about nothing still fails.
    static std::vector<sim::TraceViolation> lineViolations(const std::vector<sim::TraceEntry>& trace)
    {
        return sim::checkTrace(trace, sim::BusyMachineToleranceUs);
    }

    void turnDriveOn() { sim->setRegister(14, TurnOnCode); }

    RunResult run()
    {
        sim->clearTrace();
        const RunResult r = seq->RunCycles();
        ops = lineOps(sim->trace());
        return r;
    }

    // A stop request at the next dispatch of events, as the button's click arrives.
    void clickStopSoon()
    {
        QTimer::singleShot(0, [this] { seq->StopAndExit(); });
    }

    // The ramp polls after the write (11, speed) of a speed-up: the reads of
    // register 12 up to the timed wait's first readout or the next write.
    std::vector<LineOp> rampAfter(std::size_t speedWrite) const
    {
        const std::size_t end = findOp(ops, speedWrite + 1, [](const LineOp& op) { return !isRead(op, 12); });
        return {ops.begin() + static_cast<long>(speedWrite) + 1, ops.begin() + static_cast<long>(end)};
    }

    static int pollCount(const std::vector<LineOp>& ramp)
    {
        int n = 0;
        for (const auto& op : ramp)
            n += isRead(op, 12) ? 1 : 0;
        return n / 2; // every poll reads register 12 twice
    }

    std::unique_ptr<sim::DriveSimulator> sim;
    std::unique_ptr<DriveLine> line;
    FakeCycleView view;
    std::unique_ptr<QtPhaseTimer> timer;
    std::unique_ptr<CycleSequencer> seq;
    std::vector<LineOp> ops;
};

} // namespace kestra::cycle::test
