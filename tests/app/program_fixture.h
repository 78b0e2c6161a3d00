#pragma once
// The whole program in-process on the offscreen platform, on COM1 pointed at
// an in-process drive simulator, with the port already chosen.
#include "app/program.h"
#include "drive/drive_codes.h"
#include "simulator/drive_simulator.h"
#include "windows/baud_window.h"
#include "windows/cycle_window.h"
#include "windows/panel_window.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace kestra::test {

using Write = std::pair<int, int>; // register, value

// The writes among the bytes the program sent, in order.
inline std::vector<Write> writesIn(const std::vector<std::uint8_t>& bytes)
{
    std::vector<Write> writes;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] >= 192) {
            writes.emplace_back(bytes[i] - 192, bytes[i + 1]);
            ++i;
        }
    return writes;
}

// The writes of the start-up and one whole cycle, up to the next phase 1,
// with the cycle window's ramp settings (acceleration 15, deceleration 3),
// W2 at `w2` Hz "CCW" and W4 at `w4` Hz "CW".
inline std::vector<Write> oneCycleWrites(int w2, int w4)
{
    return {
        {20, 3},  {11, 0},           // start-up zero
        {11, 0},                     // phase 1
        {20, 15}, {30, 1}, {11, w2}, // phase 2
        {20, 3},  {11, 0},           // phase 3
        {20, 15}, {30, 0}, {11, w4}, // phase 4
        {20, 3},  {11, 0},           // cycle end
        {11, 0},                     // phase 1 again
    };
}

inline bool startsWith(const std::vector<Write>& all, const std::vector<Write>& head)
{
    return all.size() >= head.size() && std::equal(head.begin(), head.end(), all.begin());
}

// The whole program's windows and the operator's hands on them, whatever line it runs on.
class ProgramDriving : public ::testing::Test {
protected:
    windows::PanelWindow& panel() { return *program->Form2(); }
    cycle::CycleWindow& cycleWindow() { return *program->Form1(); }

    void turnDriveOn() { QTest::mouseClick(panel().button("Command1"), Qt::LeftButton); }
    void openCycleWindow(const char* phaseTime = "0.1")
    {
        QTest::mouseClick(panel().button("Command7"), Qt::LeftButton);
        ASSERT_NE(program->Form1(), nullptr);
        for (const char* box : {"Text1", "Text2", "Text3", "Text4"})
            cycleWindow().textBox(box)->setText(phaseTime);
    }

    std::unique_ptr<Program> program;
};

class ProgramFixture : public ProgramDriving {
protected:
    void SetUp() override
    {
        sim = std::make_unique<sim::DriveSimulator>(sim::SimulatorOptions{"", 3, "", true});
        std::string error;
        ASSERT_TRUE(sim->start(&error)) << error;
        qputenv("KESTRA_COM1", QByteArray::fromStdString(sim->devicePath()));
        program = std::make_unique<Program>(lineRecordRequest());
        QObject::connect(program.get(), &Program::endProgram, [this] { ++programEnded; });
        program->start();
        QTest::mouseClick(program->Baud().button("Command1"), Qt::LeftButton);
        ASSERT_NE(program->Form2(), nullptr);
        ASSERT_TRUE(program->Form2()->isVisible());
    }
    void TearDown() override
    {
        delete timers;
        program.reset();
        sim.reset();
        qunsetenv("KESTRA_COM1");
    }

    // What the program is started with for its line record: none here.
    virtual LineRecordRequest lineRecordRequest() { return {}; }

    void clickRun() { QTest::mouseClick(cycleWindow().button("Command1"), Qt::LeftButton); }
    void clickStop() { QTest::mouseClick(cycleWindow().button("Command2"), Qt::LeftButton); }

    std::vector<Write> writes() const { return writesIn(sim::programBytes(sim->trace())); }
    void expectCleanTrace() const
    {
        for (const auto& v : sim::checkTrace(sim->trace(), sim::BusyMachineToleranceUs))
            ADD_FAILURE() << v.us << ": " << v.what;
    }

    // Runs `step` every `ms` until it returns true; for reacting during a
    // run whose click handler has not returned yet. Ends with the test.
    void every(int ms, std::function<bool()> step)
    {
        auto* timer = new QTimer(timers);
        timer->setInterval(ms);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
            if (step())
                timer->stop();
        });
        timer->start();
    }

    QObject* timers = new QObject;
    std::unique_ptr<sim::DriveSimulator> sim;
    int programEnded = 0;
};

} // namespace kestra::test
