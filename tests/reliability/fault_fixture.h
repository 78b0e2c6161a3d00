#pragma once
// The panel loaded on a simulated drive, and a cycle window on it with short
// give-up times, so that a run against a drive that never answers still ends
// soon: on the drive simulator on a pseudo-terminal in real time, the phases
// timed by the window's own precise timer (FaultTest), or on the simulated
// drive behind a virtual line in the drive's time, the phases timed on that
// clock (VirtualFaultTest).
#include "panel_fixture.h"
#include "virtual_cycle_timers.h"

#include "drive/drive_codes.h"
#include "windows/cycle_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

namespace kestra::reliability {

using namespace std::chrono_literals;

// Ramp, rest and settle waits short enough for a test, long enough for the
// simulated drive to reach 20 Hz at the window's start settings.
inline constexpr cycle::CycleLimits ShortLimits{2000ms, 3000ms, 200ms}; // and a short settle

// Long enough for any run under ShortLimits: start-up, a few phases whose
// ramp waits all give up, and a rest check that gives up.
inline constexpr int RunWatchdogMs = 40000;

// A register the drive stores as written, read back by RD after a fault.
inline constexpr int PlainRegister = 20;

// What both share: the window and its settings, how the run ended, and the
// end of the program.
template <class Panel>
class CycleWindowOn : public Panel {
protected:
    void TearDown() override
    {
        cycleWindow.reset();
        Panel::TearDown();
    }

    void setUpWindow(std::unique_ptr<cycle::CycleWindow> window)
    {
        cycleWindow = std::move(window);
        // Low speeds keep every ramp short at the window's start settings.
        cycleWindow->textBox("Text5")->setText("20");
        cycleWindow->textBox("Text6")->setText("15");
        for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
            cycleWindow->textBox(box)->setText("0.1");
        QObject::connect(cycleWindow.get(), &cycle::CycleWindow::runEnded,
                         [this](cycle::RunResult r) { runResult = r; });
    }

    QMessageBox* lineLostBox() const { return this->panel->template findChild<QMessageBox*>("LineLost"); }

    // What the trace breaks of the line's rules, at the stamps' tolerance.
    virtual std::string lineViolations() const = 0;

    // EXIT ends the program with the drive's reset order, and the line kept its rules throughout.
    void clickExitAndExpectTheEnd()
    {
        QTest::mouseClick(this->panel->button("Command3"), Qt::LeftButton);
        EXPECT_EQ(this->endProgramCalls, 1);
        EXPECT_FALSE(this->panel->isVisible());
        EXPECT_EQ(lineViolations(), "");
        const auto bytes = this->sent();
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[bytes.size() - 2], 192 + 15);
        EXPECT_EQ(bytes.back(), ResetCode);
    }

    std::unique_ptr<cycle::CycleWindow> cycleWindow;
    std::optional<cycle::RunResult> runResult;
};

class FaultTest : public CycleWindowOn<windows::test::PanelTest> {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (HasFatalFailure())
            return;
        setUpWindow(std::make_unique<cycle::CycleWindow>(*session, *panel, nullptr, ShortLimits));
    }

    std::string lineViolations() const override { return windows::test::violations(trace()); }

    // Clicks RUN and returns when the run is over. A run still going after
    // `watchdogMs` is a hang: the test fails and EXIT ends it.
    void runCycle(int watchdogMs = RunWatchdogMs)
    {
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this, watchdogMs] {
            ADD_FAILURE() << "the run did not end within " << watchdogMs << " ms";
            panel->Exit();
        });
        watchdog.start(watchdogMs);
        QTest::mouseClick(cycleWindow->button("Command1"), Qt::LeftButton);
    }
};

class VirtualFaultTest : public CycleWindowOn<windows::test::VirtualPanelTest> {
protected:
    void SetUp() override
    {
        VirtualPanelTest::SetUp();
        if (HasFatalFailure())
            return;
        timers = std::make_unique<kestra::test::VirtualCycleTimers>(*line, *time, [this] { return cycleWindow.get(); });
        setUpWindow(std::make_unique<cycle::CycleWindow>(*session, *panel, timers->phases, timers->refusalShown,
                                                         nullptr, ShortLimits));
    }

    std::string lineViolations() const override { return violations(); }

    // Clicks RUN and returns when the run is over. A run still going after
    // `watchdogMs` of the drive's time is a hang: the test fails and EXIT ends it.
    void runCycle(int watchdogMs = RunWatchdogMs)
    {
        const int run = ++runs;
        at(watchdogMs, [this, run, watchdogMs] {
            if (run != runs || !cycleWindow->sequencer().runInProgress())
                return;
            ADD_FAILURE() << "the run did not end within " << watchdogMs << " ms of the drive's time";
            panel->Exit();
        });
        QTest::mouseClick(cycleWindow->button("Command1"), Qt::LeftButton);
        ++runs; // the run is over: its watchdog stands down
    }

    // Kept until the fixture goes: the clock's hooks call them until the line has gone.
    std::unique_ptr<kestra::test::VirtualCycleTimers> timers;

private:
    int runs = 0;
};

} // namespace kestra::reliability
