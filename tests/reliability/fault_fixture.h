#pragma once
// The panel loaded on the in-process drive simulator, and a cycle window on
// it with short give-up times, so that a run against a drive that never
// answers still ends in a few seconds.
#include "panel_fixture.h"

#include "drive/drive_codes.h"
#include "windows/cycle_window.h"

#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>

namespace kestra::reliability {

using namespace std::chrono_literals;

// Ramp, rest and settle waits short enough for a test, long enough for the
// simulated drive to reach 20 Hz at the window's start settings.
inline constexpr cycle::CycleLimits ShortLimits{2000ms, 3000ms, 200ms}; // and a short settle

// Long enough for any run under ShortLimits: start-up, a few phases whose
// ramp waits all give up, and a rest check that gives up.
inline constexpr int RunWatchdogMs = 40000;

class FaultTest : public windows::test::PanelTest {
protected:
    void SetUp() override
    {
        PanelTest::SetUp();
        if (HasFatalFailure())
            return;
        cycleWindow = std::make_unique<cycle::CycleWindow>(*session, *panel, nullptr, ShortLimits);
        // Low speeds keep every ramp short at the window's start settings.
        cycleWindow->textBox("Text5")->setText("20");
        cycleWindow->textBox("Text6")->setText("15");
        for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
            cycleWindow->textBox(box)->setText("0.1");
        QObject::connect(cycleWindow.get(), &cycle::CycleWindow::runEnded,
                         [this](cycle::RunResult r) { runResult = r; });
    }
    void TearDown() override
    {
        cycleWindow.reset();
        PanelTest::TearDown();
    }

    QMessageBox* lineLostBox() const { return panel->findChild<QMessageBox*>("LineLost"); }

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

    std::unique_ptr<cycle::CycleWindow> cycleWindow;
    std::optional<cycle::RunResult> runResult;
};

} // namespace kestra::reliability
