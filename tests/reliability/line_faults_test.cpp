// Line faults injected through the simulator, once during a panel action
// and once during a cycle run. Whatever the line does, the program keeps
// running, every run ends, a missing answer reads -1, a dropped line is
// named to the operator and opened again once the device is back, and EXIT
// still ends the program with the drive's reset order.
#include "drive/register_map.h"
#include "fault_fixture.h"

#include <QSet>

#include <functional>
#include <ostream>
#include <vector>

using namespace kestra;
using namespace kestra::reliability;
using cycle::RunResult;
using windows::test::Bytes;

namespace {

// A register the drive stores as written, read back by RD after each fault.
constexpr int PlainRegister = 20;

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
    std::function<void(sim::DriveSimulator&)> inject;
    std::vector<PanelStep> panelSteps; // the first one injects the fault as its handler starts
    bool lineDropped;                  // the port is lost until the device is back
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
    {"SilentDrive", [](sim::DriveSimulator& s) { s.setSilent(true); }, NoAnswerSteps, false, RunResult::NotAtRest,
     true},
    // With no latency both bytes are in 12.5 ms after the read, well inside its
    // 20 ms even when a slow or loaded machine delivers them late.
    {"TwoByteAnswers",
     [](sim::DriveSimulator& s) {
         s.setLatencyMs(0);
         s.setDoubleAnswer(true);
     },
     NoAnswerSteps, false, RunResult::NotAtRest, true},
    // An answer later than the longest answer window is not the read's
    // answer; a later read may take it, so only a lone read is pinned down.
    {"AnswersLaterThanAnyWindow",
     [](sim::DriveSimulator& s) { s.setLateAnswerMs(100); },
     {{"Command4", nullptr, {{"Text3", "-1"}}}},
     false,
     std::nullopt,
     true},
    // An answer some 26 ms after the request, as a slow receive path delivers
    // it, is still the read's own.
    {"LateAnswersWithinTheWindow",
     [](sim::DriveSimulator& s) { s.setLateAnswerMs(15); },
     {{"Command4", nullptr, {{"Text3", "9"}}}},
     false,
     std::nullopt,
     false},
    {"NoiseBytes",
     [](sim::DriveSimulator& s) {
         s.sendNoise({0x00, 0x55, 0xFF});
     },
     {{"Command4", nullptr, {{"Text3", "-1"}}}},
     false,
     std::nullopt,
     false},
    // Echoes land in a write's discarded answers; the read-back is the drive's.
    {"EchoedWrites",
     [](sim::DriveSimulator& s) { s.setEchoWrites(true); },
     {{"Command5", "7", {{"Text3", "7"}}}, {"Command4", nullptr, {{"Text3", "7"}}}},
     false,
     std::nullopt,
     false},
    {"DriveResetMidAction",
     [](sim::DriveSimulator& s) { s.powerCycle(); },
     {{"Command2", nullptr, {}}},
     false,
     std::nullopt,
     false},
    // This simulator has no link, and a new pseudo-terminal may take the
    // dropped one's number: COM1 names nothing until the line is restored.
    {"LineDropped",
     [](sim::DriveSimulator& s) {
         s.dropLine();
         qputenv("KESTRA_COM1", "/dev/kestra-dropped-line");
     },
     {{"Command2", nullptr, {{"Text2", "COM1 LOST: REMOVED"}, {"Text4", "NOT LIVE"}, {"Text5", "NOT LIVE"}}}},
     true,
     RunResult::LineLost,
     false},
};

void PrintTo(const LineFault& fault, std::ostream* os) { *os << fault.name; }

const char* captionAfter(RunResult r)
{
    switch (r) {
    case RunResult::NotAtRest:
        return "NOT AT REST !";
    case RunResult::LineLost:
        return "LINE LOST !";
    default:
        return "RUN CYCLE";
    }
}

class LineFaults : public FaultTest, public ::testing::WithParamInterface<LineFault> {
protected:
    void SetUp() override
    {
        FaultTest::SetUp();
        if (HasFatalFailure())
            return;
        simulator->setRegister(PlainRegister, 9);
        panel->textBox("Text1")->setText(QString::number(PlainRegister));
    }

    void clickExitAndExpectTheEnd()
    {
        QTest::mouseClick(panel->button("Command3"), Qt::LeftButton);
        EXPECT_EQ(endProgramCalls, 1);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_EQ(windows::test::violations(trace()), "");
        const auto bytes = sent();
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[bytes.size() - 2], 192 + 15);
        EXPECT_EQ(bytes.back(), ResetCode);
    }

    // While the device is away nothing goes out, the panel says so and the
    // readings do not pass for live ones; once it is back the panel opens it
    // again by itself, sends nothing on its own, and the next action reaches
    // the drive.
    void expectBackOnceRestored()
    {
        std::size_t before = sent().size();
        QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
        EXPECT_EQ(text("Text3"), "-1");
        EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
        EXPECT_EQ(text("Text4"), "NOT LIVE");
        EXPECT_EQ(text("Text5"), "NOT LIVE");
        EXPECT_FALSE(panel->MSComm1().PortOpen());
        ASSERT_NE(lineLostBox(), nullptr);
        EXPECT_TRUE(lineLostBox()->isVisible());
        EXPECT_TRUE(lineLostBox()->text().contains("was lost: the device was removed"))
            << lineLostBox()->text().toStdString();
        pause(1300); // a retry or more while the device is away
        EXPECT_FALSE(panel->MSComm1().PortOpen());
        EXPECT_EQ(sent().size(), before) << "bytes went out on a lost line";

        std::string error;
        ASSERT_TRUE(simulator->restoreLine(&error)) << error;
        // This simulator has no link: the line comes back on a new pseudo-terminal,
        // and COM1's name follows it as a stable device name would.
        qputenv("KESTRA_COM1", QByteArray::fromStdString(simulator->devicePath()));
        for (int waited = 0; waited < 3000 && !panel->MSComm1().PortOpen(); waited += 50)
            pause(50);
        ASSERT_TRUE(panel->MSComm1().PortOpen()) << "the line did not come back";
        EXPECT_TRUE(lineLostBox()->text().contains("is back")) << lineLostBox()->text().toStdString();
        // Back, the panel reads status, current and temperature once, and writes nothing.
        pause(300);
        const auto again = sent();
        ASSERT_EQ(again.size(), before + 3) << "reopening sent more or less than the three reads";
        EXPECT_EQ(std::vector<std::uint8_t>(again.end() - 3, again.end()), (std::vector<std::uint8_t>{2, 16, 27}));
        EXPECT_EQ(text("Text2").toStdString(), std::string(StatusText(simulator->registerValue(2))));
        before = again.size();
        QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
        EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(PlainRegister)));
    }
};

} // namespace

TEST_P(LineFaults, DuringAPanelAction)
{
    const LineFault& fault = GetParam();
    bool injected = false;
    QObject::connect(panel.get(), &windows::PanelWindow::actionStarted, panel.get(), [&](const QString&) {
        if (!injected)
            fault.inject(*simulator);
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

    if (fault.lineDropped) {
        expectBackOnceRestored();
    } else {
        // The fault gone, the same line carries readings again. (An answer
        // far sooner than the line's answers have come may be a straggler:
        // the first read after the line became fast may read nothing while
        // the line gets back in step.)
        simulator->clearLineFaults();
        // A drive that has restarted keeps silent for its first second.
        pause(std::string(fault.name) == "DriveResetMidAction" ? 1200 : 150);
        QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
        if (text("Text3") == "-1")
            QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
        EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(PlainRegister)));
    }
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
    // the run, rightly, as not at rest.
    constexpr int FaultAtMs = 1500, ClearAtMs = 2800, StopAtMs = 3000;
    bool underFault = false;
    QSet<QString> shownUnderFault;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (underFault)
            shownUnderFault << text("Text3");
    });
    sampler.start(10);
    // The timers go with the test: a run that ends before them (a drive that
    // never reports its slow-down ends the run early) leaves none behind.
    QObject scope;
    QTimer::singleShot(FaultAtMs, Qt::PreciseTimer, &scope, [&] {
        fault.inject(*simulator);
        underFault = true;
    });
    // The noise goes on: one burst is soon over.
    QTimer noise;
    if (std::string(fault.name) == "NoiseBytes") {
        QObject::connect(&noise, &QTimer::timeout, [&] {
            if (underFault)
                fault.inject(*simulator);
        });
        noise.start(70);
    }
    if (!fault.runResultUnderFault)
        QTimer::singleShot(ClearAtMs, Qt::PreciseTimer, &scope, [&] {
            underFault = false;
            noise.stop();
            simulator->clearLineFaults();
        });
    if (!fault.lineDropped) // a dropped line ends the run by itself
        QTimer::singleShot(StopAtMs, Qt::PreciseTimer, &scope,
                           [&] { QTest::mouseClick(cycleWindow->button("Command2"), Qt::LeftButton); });

    runCycle();
    underFault = false;
    noise.stop();

    const RunResult expected = fault.runResultUnderFault.value_or(RunResult::Completed);
    ASSERT_TRUE(runResult.has_value());
    EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(expected));
    EXPECT_EQ(cycleWindow->label("Label1")->text(), captionAfter(expected));
    // A lost line keeps the window open, saying so; every other end goes back to the panel.
    EXPECT_EQ(cycleWindow->isVisible(), expected == RunResult::LineLost);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(cycleWindow->sequencer().runInProgress());
    if (fault.runShowsNoAnswer) {
        EXPECT_TRUE(shownUnderFault.contains("-1")) << shownUnderFault.values().join(",").toStdString();
    }

    if (fault.lineDropped) {
        EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
        ASSERT_NE(lineLostBox(), nullptr);
        EXPECT_TRUE(lineLostBox()->isVisible());
        // A new run on the lost line leaves at once, saying why.
        runResult.reset();
        cycleWindow->show();
        runCycle();
        ASSERT_TRUE(runResult.has_value());
        EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(RunResult::LineLost));
        EXPECT_EQ(cycleWindow->label("Label1")->text(), "LINE LOST !");
        expectBackOnceRestored();
        // Whatever the cut run left the drive doing, with the line back the
        // operator stops the motor from the panel.
        panel->slider("Slider2")->setValue(0);
        emit panel->slider("Slider2")->Click();
        EXPECT_EQ(simulator->registerValue(11), 0);
        const auto bytes = sent();
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{192 + 11, 0, 11}));
    }
    clickExitAndExpectTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Faults, LineFaults, ::testing::ValuesIn(Faults),
                         [](const ::testing::TestParamInfo<LineFault>& info) { return info.param.name; });
