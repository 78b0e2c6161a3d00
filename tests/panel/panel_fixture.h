#pragma once
#include "exchange/drive_session.h"
#include "simulated_session.h"
#include "simulator/drive_simulator.h"
#include "windows/baud_window.h"
#include "windows/panel_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>
#include <QtGlobal>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kestra::windows::test {

// What every trace must satisfy: writes whole, bytes paced, no byte inside a
// read's window. A busy machine can stamp a byte late (see
// BusyMachineToleranceUs); a missing wait leaves a gap of about nothing.
inline std::string violations(const std::vector<sim::TraceEntry>& trace)
{
    std::string out;
    for (const auto& v : sim::checkTrace(trace, sim::BusyMachineToleranceUs))
        out += std::to_string(v.us) + ": " + v.what + "\n";
    return out;
}

// Runs `f` once, `ms` after now, from the event loop: inside whatever wait is in progress then.
inline void at(int ms, std::function<void()> f)
{
    QTimer::singleShot(ms, Qt::PreciseTimer, [f = std::move(f)] { f(); });
}

// The drive simulator on COM1, a drive session opened on it and the panel
// loaded on that session, the way a click on "GO    COM1" loads it.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        drive = std::make_unique<kestra::test::SimulatedSession>();
        std::string error;
        ASSERT_TRUE(drive->open(&error)) << error;
        simulator = &drive->simulator();
        session = &drive->session();
        panel = std::make_unique<PanelWindow>(*session);
        QObject::connect(panel.get(), &PanelWindow::endProgram, [this] { ++endProgramCalls; });
        panel->show();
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

    QString text(const char* box) const { return panel->textBox(box)->text(); }
    void click(const char* button) const { panel->button(button)->click(); }
    // Puts the thumb at `position` and raises Click, as the operator letting go there does.
    void clickSlider(const char* name, int position) const
    {
        panel->slider(name)->setValue(position);
        emit panel->slider(name)->Click();
    }

    // Lets the event loop run for `ms`, also after EXIT has abandoned the program's own waits.
    static void pause(int ms) { QTest::qWait(ms); }

    std::unique_ptr<kestra::test::SimulatedSession> drive;
    sim::DriveSimulator* simulator = nullptr;
    DriveSession* session = nullptr;
    std::unique_ptr<PanelWindow> panel;
    int endProgramCalls = 0;
};

using Bytes = std::vector<std::uint8_t>;

} // namespace kestra::windows::test
