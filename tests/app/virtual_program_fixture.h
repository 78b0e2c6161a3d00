#pragma once
// The whole program in-process on the offscreen platform, as ProgramFixture
// has it, but on the simulated drive behind a virtual line: the drive's time
// moves only in the program's waits (or in pause()), from one line event to
// the next, and the cycle window's phases and refusal caption are timed on
// that clock. Runs of seconds take no time and every stamp is exact.
#include "program_fixture.h"
#include "simulated_session.h"
#include "virtual_cycle_timers.h"
#include "virtual_line.h"
#include "virtual_time.h"

#include "exchange/drive_session.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace kestra::test {

class VirtualProgramFixture : public ProgramDriving {
protected:
    void SetUp() override
    {
        line = std::make_unique<VirtualLine>(SimulatedSession::quietDrive());
        time = std::make_unique<VirtualTime>(*line);
        sim = &line->drive();
        timers =
            std::make_unique<VirtualCycleTimers>(*line, *time, [this] { return program ? program->Form1() : nullptr; });
        program = std::make_unique<Program>();
        QObject::connect(program.get(), &Program::endProgram, [this] { ++programEnded; });
        program->timeCycleWindowWith(timers->phases, timers->refusalShown);
        program->start();
        ASSERT_TRUE(program->choosePortOn(std::make_unique<DriveSession>(*line, *line)));
        ASSERT_NE(program->Form2(), nullptr);
        ASSERT_TRUE(program->Form2()->isVisible());
        ASSERT_FALSE(program->Baud().isVisible());
    }
    void TearDown() override
    {
        // The alarms go first: they may hold what the test body kept on its stack.
        time.reset();
        program.reset();
        timers.reset();
        line.reset();
    }

    // Clicks RUN; returns when the run is over. A run still going after
    // RunWatchdogMs of the drive's time is a hang: the test fails and EXIT ends it.
    void clickRun()
    {
        auto over = std::make_shared<bool>(false);
        at(RunWatchdogMs, [this, over] {
            if (*over || !cycleWindow().sequencer().runInProgress())
                return;
            ADD_FAILURE() << "the run did not end within " << RunWatchdogMs << " ms of the drive's time";
            panel().Exit();
        });
        QTest::mouseClick(cycleWindow().button("Command1"), Qt::LeftButton);
        *over = true; // this click's run is over: its watchdog stands down
    }
    // Longer than any run of these tests by far.
    static constexpr int RunWatchdogMs = 120000;
    void clickStop() { QTest::mouseClick(cycleWindow().button("Command2"), Qt::LeftButton); }

    std::vector<Write> writes() const { return writesIn(sim::programBytes(sim->trace())); }
    // On a virtual line every byte is stamped when it was sent: no tolerance.
    void expectCleanTrace() const
    {
        for (const auto& v : sim::checkTrace(sim->trace(), 0))
            ADD_FAILURE() << v.us << ": " << v.what;
    }

    // Runs `f` once, `ms` of the drive's time after now: inside whatever wait is in progress then.
    void at(int ms, std::function<void()> f) { time->at(std::chrono::milliseconds(ms), std::move(f)); }
    // Runs `step` every `ms` of the drive's time until it returns true; for
    // reacting during a run whose click handler has not returned yet.
    void every(int ms, std::function<bool()> step)
    {
        at(ms, [this, ms, step] {
            if (!step())
                every(ms, step);
        });
    }
    // Lets `ms` of the drive's time pass outside the program's waits.
    void pause(int ms) { time->pass(std::chrono::milliseconds(ms)); }
    // The drive's time, in milliseconds since the line began.
    std::int64_t nowMs() const { return VirtualLine::microseconds(line->now()) / 1000; }
    // Lets the event loop run what clicks left held, as the real loop does in
    // its next rounds, until `done`; the held actions' waits move the drive's time.
    bool settle(const std::function<bool()>& done)
    {
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (done())
                return true;
        }
        return false;
    }

    std::unique_ptr<VirtualLine> line;
    std::unique_ptr<VirtualTime> time;
    std::unique_ptr<VirtualCycleTimers> timers;
    sim::SimulatedDrive* sim = nullptr;
    int programEnded = 0;
};

} // namespace kestra::test
