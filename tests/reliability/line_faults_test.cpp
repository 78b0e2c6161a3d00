// Line faults injected through the simulated drive, once during a panel
// action and once during a cycle run, in the drive's time. Whatever the line
// does, the program keeps running, every run ends, a missing answer reads -1,
// and EXIT still ends the program with the drive's reset order. (A dropped
// line, which only the port reports, is in line_dropped_test.cpp.)
#include "drive/register_map.h"
#include "fault_fixture.h"

#include <QSet>

#include <functional>
#include <ostream>
#include <vector>

using namespace kestra;
using namespace kestra::reliability;
using cycle::RunResult;

namespace {

struct Shows {
    const char* box;
    const char* text;
};

// One panel click and what the panel shows once it has run.
struct PanelStep {
    const char* control;
    const char* dataEntry; // typed into the data box first; nullptr: left alone
    std::vector<Shows> shows;
};

struct LineFault {
    const char* name;
    std::function<void(sim::SimulatedDrive&)> inject;
    std::vector<PanelStep> panelSteps; // the first one injects the fault as its handler starts
    // Kept through the stop of a run: the result; otherwise the fault is
    // cleared before STOP and the run completes.
    std::optional<RunResult> runResultUnderFault;
    bool runShowsNoAnswer; // the data box shows -1 while the fault lasts
};

// A drive that never answers reads -1 everywhere, which the status, current
// and temperature boxes show as no answer (not as the fault, current and
// temperature that converting -1 would give), and RD as the raw -1.
const std::vector<PanelStep> NoAnswerSteps = {
    {"Command2", nullptr, {{"Text2", "NO ANSWER"}, {"Text4", "NO ANSWER"}, {"Text5", "NO ANSWER"}}},
    {"Command4", nullptr, {{"Text3", "-1"}}},
};

const std::vector<LineFault> Faults = {
    {"SilentDrive", [](sim::SimulatedDrive& s) { s.setSilent(true); }, NoAnswerSteps, RunResult::NotAtRest, true},
    // With no latency both bytes are in 12.5 ms after the read, well inside its 20 ms.
    {"TwoByteAnswers",
     [](sim::SimulatedDrive& s) {
         s.setLatencyMs(0);
         s.setDoubleAnswer(true);
     },
     NoAnswerSteps, RunResult::NotAtRest, true},
    // An answer later than the longest answer window is not the read's
    // answer; a later read may take it, so only a lone read is pinned down.
    {"AnswersLaterThanAnyWindow",
     [](sim::SimulatedDrive& s) { s.setLateAnswerMs(100); },
     {{"Command4", nullptr, {{"Text3", "-1"}}}},
     std::nullopt,
     true},
    // An answer some 26 ms after the request, as a slow receive path delivers
    // it, is still the read's own.
    {"LateAnswersWithinTheWindow",
     [](sim::SimulatedDrive& s) { s.setLateAnswerMs(15); },
     {{"Command4", nullptr, {{"Text3", "9"}}}},
     std::nullopt,
     false},
    {"NoiseBytes",
     [](sim::SimulatedDrive& s) {
         s.sendNoise({0x00, 0x55, 0xFF});
     },
     {{"Command4", nullptr, {{"Text3", "-1"}}}},
     std::nullopt,
     false},
    // Echoes land in a write's discarded answers; the read-back is the drive's.
    {"EchoedWrites",
     [](sim::SimulatedDrive& s) { s.setEchoWrites(true); },
     {{"Command5", "7", {{"Text3", "7"}}}, {"Command4", nullptr, {{"Text3", "7"}}}},
     std::nullopt,
     false},
    {"DriveResetMidAction",
     [](sim::SimulatedDrive& s) { s.powerCycle(); },
     {{"Command2", nullptr, {}}},
     std::nullopt,
     false},
};

void PrintTo(const LineFault& fault, std::ostream* os) { *os << fault.name; }

const char* captionAfter(RunResult r)
{
    switch (r) {
    case RunResult::NotAtRest:
        return "NOT AT REST !";
    default:
        return "RUN CYCLE";
    }
}

class LineFaults : public VirtualFaultTest, public ::testing::WithParamInterface<LineFault> {
protected:
    void SetUp() override
    {
        VirtualFaultTest::SetUp();
        if (HasFatalFailure())
            return;
        simulator->setRegister(PlainRegister, 9);
        panel->textBox("Text1")->setText(QString::number(PlainRegister));
        // What the data box shows while a fault lasts, looked at every time the drive's time moves.
        time->onEveryMove([this] {
            if (underFault)
                shownUnderFault << text("Text3");
        });
    }

    // The fault from the drive's time now.
    void inject(const LineFault& fault)
    {
        line->bringDriveToNow();
        fault.inject(*simulator);
    }

    // Bursts of noise every 70 ms of the drive's time while the fault lasts: one burst is soon over.
    void noiseWhileUnderFault(const LineFault& fault)
    {
        at(70, [this, &fault] {
            if (!underFault)
                return;
            inject(fault);
            noiseWhileUnderFault(fault);
        });
    }

    // Members, not locals: what the test schedules may fall due after it, until the line goes.
    bool underFault = false;
    bool runOver = false;
    QSet<QString> shownUnderFault;
};

} // namespace

TEST_P(LineFaults, DuringAPanelAction)
{
    const LineFault& fault = GetParam();
    bool injected = false;
    QObject::connect(panel.get(), &windows::PanelWindow::actionStarted, panel.get(), [&](const QString&) {
        if (!injected)
            inject(fault);
        injected = true;
    });
    for (const PanelStep& step : fault.panelSteps) {
        if (step.dataEntry)
            panel->textBox("Text3")->setText(step.dataEntry);
        QTest::mouseClick(panel->button(step.control), Qt::LeftButton);
        for (const Shows& s : step.shows)
            EXPECT_EQ(text(s.box), s.text) << step.control << " " << s.box;
        pause(150); // late and stray bytes of this step are over before the next
    }
    ASSERT_TRUE(injected);

    // The fault gone, the same line carries readings again. (An answer far
    // sooner than the line's answers have come may be a straggler, and one
    // soon after reads given up on may be a late answer to one of them: the
    // first reads after may read nothing while the line gets back in step.)
    simulator->clearLineFaults();
    // A drive that has restarted keeps silent for its first second.
    pause(std::string(fault.name) == "DriveResetMidAction" ? 1200 : 150);
    QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
    for (int i = 0; i < 8 && text("Text3") == "-1"; ++i)
        QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
    EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(PlainRegister)));
    clickExitAndExpectTheEnd();
}

TEST_P(LineFaults, DuringACycleRun)
{
    const LineFault& fault = GetParam();
    QTest::mouseClick(panel->button("Command1"), Qt::LeftButton); // the drive on
    simulator->clearTrace();
    cycleWindow->show();

    // Cycling has begun a while before the fault, and goes on under it. A
    // passing fault is over well inside one ramp wait's bound less the
    // simulated drive's slow-down from the window's speeds, so a slow-down
    // begun under it is seen through; one that outlasts the bound would end
    // the run, rightly, as not at rest. All on the drive's time; what falls
    // due once the run is over (a drive that never reports its slow-down ends
    // the run early) does nothing.
    constexpr int FaultAtMs = 1500, ClearAtMs = 2800, StopAtMs = 3000;
    at(FaultAtMs, [this, &fault] {
        if (runOver)
            return;
        inject(fault);
        underFault = true;
        if (std::string(fault.name) == "NoiseBytes")
            noiseWhileUnderFault(fault);
    });
    if (!fault.runResultUnderFault)
        at(ClearAtMs, [this] {
            if (runOver)
                return;
            underFault = false;
            simulator->clearLineFaults();
        });
    at(StopAtMs, [this] {
        if (!runOver)
            QTest::mouseClick(cycleWindow->button("Command2"), Qt::LeftButton);
    });

    runCycle();
    runOver = true;
    underFault = false;

    const RunResult expected = fault.runResultUnderFault.value_or(RunResult::Completed);
    ASSERT_TRUE(runResult.has_value());
    EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(expected));
    EXPECT_EQ(cycleWindow->label("Label1")->text(), captionAfter(expected));
    EXPECT_FALSE(cycleWindow->isVisible()) << "the run went back to the panel";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(cycleWindow->sequencer().runInProgress());
    if (fault.runShowsNoAnswer) {
        EXPECT_TRUE(shownUnderFault.contains("-1")) << shownUnderFault.values().join(",").toStdString();
    }
    clickExitAndExpectTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaults, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<LineFault>& info) { return info.param.name; });
