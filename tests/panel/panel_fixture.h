#pragma once
#include "exchange/drive_session.h"
#include "simulated_session.h"
#include "simulator/drive_simulator.h"
#include "virtual_line.h"
#include "virtual_time.h"
#include "windows/baud_window.h"
#include "windows/panel_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestra::windows::test {

// What every trace must satisfy: writes whole, bytes paced, no byte inside a
// read's window. A busy machine can stamp a byte late (see
// BusyMachineToleranceUs); a missing wait leaves a gap of about nothing. On a
// virtual line every byte is stamped when it was sent: no tolerance there.
inline std::string violations(const std::vector<sim::TraceEntry>& trace,
                              std::int64_t toleranceUs = sim::BusyMachineToleranceUs)
{
    std::string out;
    for (const auto& v : sim::checkTrace(trace, toleranceUs))
        out += std::to_string(v.us) + ": " + v.what + "\n";
    return out;
}

// Time of the n-th byte from the program, in microseconds.
inline std::int64_t programByteTime(const std::vector<sim::TraceEntry>& trace, std::size_t n)
{
    for (const auto& e : trace)
        if (e.fromProgram && n-- == 0)
            return e.us;
    return -1;
}

// Runs `f` once, `ms` after now, from the event loop: inside whatever wait is in progress then.
inline void at(int ms, std::function<void()> f)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, [f = std::move(f)] { f(); });
}

// The panel loaded on a drive session, the way a click on "GO    COM1" loads
// it, and the operator's hands on it.
class PanelDriving : public ::testing::Test {
protected:
    void loadPanel(DriveSession& on)
    {
        session = &on;
        panel = std::make_unique<PanelWindow>(on);
        QObject::connect(panel.get(), &PanelWindow::endProgram, [this] { ++endProgramCalls; });
        panel->show();
    }

    QString text(const char* box) const { return panel->textBox(box)->text(); }
    void click(const char* button) const { panel->button(button)->click(); }
    // Puts the thumb at `position` and raises Click, as the operator letting go there does.
    void clickSlider(const char* name, int position) const
    {
        panel->slider(name)->setValue(position);
        emit panel->slider(name)->Click();
    }

    DriveSession* session = nullptr;
    std::unique_ptr<PanelWindow> panel;
    int endProgramCalls = 0;
};

// The drive simulator on COM1 and the panel on a session opened on it.
class PanelTest : public PanelDriving {
protected:
    void SetUp() override
    {
        drive = std::make_unique<kestra::test::SimulatedSession>();
        std::string error;
        ASSERT_TRUE(drive->open(&error)) << error;
        simulator = &drive->simulator();
        loadPanel(drive->session());
        simulator->clearTrace();
    }

    void TearDown() override
    {
        panel.reset();
        drive.reset();
        qunsetenv("KESTRA_COM1");
    }

    std::vector<sim::TraceEntry> trace() const { return simulator->trace(); }
    std::vector<std::uint8_t> sent() const { return sim::programBytes(simulator->trace()); }

    // Lets the event loop run for `ms`, also after EXIT has abandoned the program's own waits.
    static void pause(int ms) { QTest::qWait(ms); }

    std::unique_ptr<kestra::test::SimulatedSession> drive;
    sim::DriveSimulator* simulator = nullptr;
};

// The same on the simulated drive behind a virtual line: the drive's time
// moves only in the program's waits (or in pause()), from one line event to
// the next, so waits of seconds take no time and every stamp is exact.
class VirtualPanelTest : public PanelDriving {
protected:
    void SetUp() override
    {
        line = std::make_unique<kestra::test::VirtualLine>(kestra::test::SimulatedSession::quietDrive());
        time = std::make_unique<kestra::test::VirtualTime>(*line);
        simulator = &line->drive();
        virtualSession = std::make_unique<DriveSession>(*line, *line);
        loadPanel(*virtualSession);
        simulator->clearTrace();
    }

    void TearDown() override
    {
        panel.reset();
        virtualSession.reset();
        time.reset();
        line.reset();
    }

    std::vector<sim::TraceEntry> trace() const { return simulator->trace(); }
    std::vector<std::uint8_t> sent() const { return sim::programBytes(simulator->trace()); }
    std::string violations() const { return test::violations(trace(), 0); }

    // Runs `f` once, `ms` of the drive's time after now: inside whatever wait is in progress then.
    void at(int ms, std::function<void()> f) { time->at(std::chrono::milliseconds(ms), std::move(f)); }
    // Lets `ms` of the drive's time pass outside the program's waits.
    void pause(int ms) { time->pass(std::chrono::milliseconds(ms)); }
    // The drive's time, in milliseconds since the line began.
    std::int64_t nowMs() const { return kestra::test::VirtualLine::microseconds(line->now()) / 1000; }
    // Lets the event loop run what clicks left held once the action that held
    // them has returned, as the real loop does in its next rounds, until
    // `done` (by default: nothing is held and no exchange is in flight).
    // The held actions' waits move the drive's time; the rounds take none.
    bool settle(const std::function<bool()>& done = {})
    {
        const auto idle = [this] { return panel->line().heldActions() == 0 && !panel->line().exchangeInFlight(); };
        for (int round = 0; round < 100; ++round) {
            QCoreApplication::processEvents();
            if (done ? done() : idle())
                return true;
        }
        return false;
    }

    std::unique_ptr<kestra::test::VirtualLine> line;
    std::unique_ptr<kestra::test::VirtualTime> time;
    std::unique_ptr<DriveSession> virtualSession;
    sim::SimulatedDrive* simulator = nullptr;
};

using Bytes = std::vector<std::uint8_t>;

} // namespace kestra::windows::test
