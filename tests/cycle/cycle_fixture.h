#pragma once
// A sequencer on a drive line to the drive simulator, with a fake window:
// on a pseudo-terminal to the simulator on the real clock (CycleFixture), or
// on the simulated drive behind a virtual line, where a run takes no time
// (VirtualCycleFixture).
#include "cycle/cycle_sequencer.h"
#include "cycle/qt_phase_timer.h"
#include "drive/drive_codes.h"
#include "fake_cycle_view.h"
#include "line_ops.h"
#include "simulated_session.h"
#include "simulator/drive_simulator.h"
#include "virtual_line.h"
#include "virtual_phase_timer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestra::cycle::test {

// Short bounds keep a test of a hopeless wait to a second or two, and a short
// settle keeps the start-up of every run short.
inline constexpr CycleLimits TestLimits{std::chrono::milliseconds(1500), std::chrono::milliseconds(1500),
                                        std::chrono::milliseconds(200)};
// A poll of a silent drive: each read given up holds the next request
// until its horizon, so a wait's bound is seen up to two of them late.
inline const std::int64_t SilentPollUs =
    2 * std::chrono::duration_cast<std::chrono::microseconds>(LineLimits{}.horizon).count() + 100'000;

// What the two fixtures share: the fake window, the sequencer and its run read back as line ops.
class CycleRunFixture : public ::testing::Test {
protected:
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

    // The drive switched on before a run, as TURN ON leaves it.
    template <typename Drive>
    static void switchOn(Drive& drive)
    {
        drive.setRegister(14, TurnOnCode);
    }

    // One run, its bytes read back from the drive's trace as line ops.
    template <typename Drive>
    RunResult runOn(Drive& drive)
    {
        drive.clearTrace();
        const RunResult r = seq->RunCycles();
        ops = lineOps(drive.trace());
        return r;
    }

    // Every byte the program sent was paced and no write was left half sent.
    static void expectCleanLine(const std::vector<sim::TraceEntry>& trace, std::int64_t toleranceUs)
    {
        for (const auto& v : sim::checkTrace(trace, toleranceUs))
            ADD_FAILURE() << "at " << v.us << " us: " << v.what;
    }

    FakeCycleView view;
    std::unique_ptr<CycleSequencer> seq;
    std::vector<LineOp> ops;
};

class CycleFixture : public CycleRunFixture {
protected:
    void SetUp() override
    {
        drive = std::make_unique<kestra::test::SimulatedSession>();
        std::string error;
        ASSERT_TRUE(drive->open(&error)) << error;
        sim = &drive->simulator();
        line = &drive->session().line();
        timer = std::make_unique<QtPhaseTimer>();
        seq = std::make_unique<CycleSequencer>(*line, view, *timer, TestLimits);
        timer->setTickHandler([this] { seq->Timer2Tick(); });
        // Short phases so a whole cycle takes seconds.
        for (int k = 1; k <= 4; ++k)
            view.times[k] = "0.1";
    }
    void TearDown() override
    {
        // A busy machine can stamp a byte late (see BusyMachineToleranceUs); a
        // half write or a gap of about nothing still fails.
        expectCleanLine(sim->trace(), sim::BusyMachineToleranceUs);
        seq.reset();
        timer.reset();
        drive.reset();
    }

    void turnDriveOn() { switchOn(*sim); }
    RunResult run() { return runOn(*sim); }

    std::unique_ptr<kestra::test::SimulatedSession> drive;
    sim::DriveSimulator* sim = nullptr;
    DriveLine* line = nullptr;
    std::unique_ptr<QtPhaseTimer> timer;
};

// The same on a virtual line: the drive's time moves only in the line's
// waits, from one line event to the next, and the phase timer ticks on that
// time. The sequencer's own bounds on a wait (CycleLimits) are on the line's
// clock too, so a run that waits for its bound takes no time either, and
// every stamp is exact. What only real time can show (the real phase timer,
// waits on the real clock abandoned as the program ends) belongs to
// CycleFixture.
class VirtualCycleFixture : public CycleRunFixture {
protected:
    void SetUp() override
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        virtualLine = std::make_unique<kestra::test::VirtualLine>(options);
        sim = &virtualLine->drive();
        line = std::make_unique<DriveLine>(*virtualLine, *virtualLine);
        timer = std::make_unique<kestra::test::VirtualPhaseTimer>(*virtualLine, [this] { seq->Timer2Tick(); });
        seq = std::make_unique<CycleSequencer>(*line, view, *timer, TestLimits);
        virtualLine->setOnTimeMoved([this] { timeMoved(); });
        for (int k = 1; k <= 4; ++k)
            view.times[k] = "0.1";
    }
    void TearDown() override
    {
        // On the virtual clock every byte is stamped when it was sent: no tolerance.
        expectCleanLine(sim->trace(), 0);
        virtualLine->setOnTimeMoved({});
        seq.reset();
        timer.reset();
        line.reset();
        virtualLine.reset();
    }

    void turnDriveOn() { switchOn(*sim); }
    // One run; a run still going after RunBound of the drive's time is a
    // hang: the test fails and the line's end makes the run leave.
    RunResult run()
    {
        runEndsBy = virtualLine->now() + RunBound;
        const RunResult r = runOn(*sim);
        runEndsBy.reset();
        return r;
    }

    // Far beyond any run here under TestLimits: start-up, a few phases and
    // every wait given up at its bound.
    static constexpr std::chrono::seconds RunBound{60};

    // Runs `f` once the drive's time has moved on by `time` from now, inside
    // whatever wait is in progress then.
    void later(std::chrono::milliseconds time, std::function<void()> f)
    {
        alarms.push_back({virtualLine->now() + time, std::move(f)});
    }
    // Lets the drive's time pass outside any run.
    void pass(std::chrono::milliseconds time) { virtualLine->pass(time); }

    // The drive answers `value` to `reads` reads of `address` in a row,
    // from the one after `readsBefore` more reads of it from now, as stray
    // bytes taken for those answers would read; the reads after them are
    // answered as before, the register measured again.
    void strayAnswer(int address, int value, int readsBefore = 0, int reads = 1)
    {
        const int from = answersOf(address) + readsBefore;
        stray = Stray{address, value, from, from + reads, false};
        serveStray();
    }
    bool strayServed() const { return !stray; }
    // Reads of `address` the drive has taken since the trace was last cleared.
    int answersOf(int address) const
    {
        return static_cast<int>(std::count_if(sim->answers().begin(), sim->answers().end(),
                                              [=](const sim::AnswerEntry& a) { return a.address == address; }));
    }

    std::unique_ptr<kestra::test::VirtualLine> virtualLine;
    sim::SimulatedDrive* sim = nullptr;
    std::unique_ptr<DriveLine> line;
    std::unique_ptr<kestra::test::VirtualPhaseTimer> timer;

private:
    void timeMoved()
    {
        // A wait on the real clock dispatches the windows' events while it lasts: a click lands inside it.
        QCoreApplication::processEvents();
        if (runEndsBy && virtualLine->now() > *runEndsBy) {
            runEndsBy.reset();
            ADD_FAILURE() << "the run did not end within " << RunBound.count() << " s of the drive's time";
            line->end();
        }
        timer->timeMoved();
        serveStray();
        for (auto it = alarms.begin(); it != alarms.end();) {
            if (virtualLine->now() < it->first) {
                ++it;
                continue;
            }
            auto f = std::move(it->second);
            it = alarms.erase(it);
            f();
        }
    }

    // The drive takes each read at a line event, and the clock stops at
    // every one: held from the one before, the register answers the read
    // that is meant, and is released before the next.
    void serveStray()
    {
        if (!stray)
            return;
        const int taken = answersOf(stray->address);
        if (!stray->held && taken == stray->from) {
            sim->setRegister(stray->address, stray->value);
            stray->held = true;
        } else if (stray->held && taken >= stray->until) {
            sim->releaseRegister(stray->address);
            stray.reset();
        }
    }

    struct Stray {
        int address;
        int value;
        int from;  // reads of the address taken before the first stray one
        int until; // and before the first one answered as measured again
        bool held;
    };
    std::optional<Stray> stray;
    std::vector<std::pair<LineClock::TimePoint, std::function<void()>>> alarms;
    std::optional<LineClock::TimePoint> runEndsBy;
};

} // namespace kestra::cycle::test
