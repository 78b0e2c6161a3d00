// The whole program on lines whose bytes come later than a prompt drive's:
// a drive that echoes every write byte 30 or 40 ms after it, and one that
// answers reads 70 ms after the request. Every text a readout box takes on
// the way is watched as it changes: a box may say that no answer came, but
// it never shows a value the drive did not hold in the register it read.
// The program's record of the session, paired read by read with what the
// drive sent, holds no reading that is another exchange's byte. The panel's
// actions are checked on the drive's clock, a cycle run of the whole program
// on the real clock and its phase timer.
#include "program_fixture.h"
#include "virtual_panel.h"

#include "drive/readings_shown.h"
#include "drive/register_map.h"
#include "simulator/reading_check.h"

#include <QLineEdit>
#include <QSet>
#include <QTemporaryDir>

#include <map>
#include <ostream>
#include <string>

using namespace kestra;
using namespace kestra::test;

namespace {

struct SlowLine {
    const char* name;
    int echoDelayMs; // 0: the drive does not echo
    int latencyMs;   // the drive's time from a read to its answer's first bit
};

void PrintTo(const SlowLine& l, std::ostream* os) { *os << l.name; }

// An answer is readable about 8.3 ms (two character times) after the
// latency: 62 ms puts it at 70 ms after the request.
const std::vector<SlowLine> Lines = {
    {"EchoAt30ms", 30, 3},
    {"EchoAt40ms", 40, 3},
    {"AnswersAt70ms", 0, 62},
};

// Values no two registers the panel reads share, so a reading shifted to
// another register's answer shows as a text of its own.
constexpr int CurrentRaw = 200;     // 252 mA
constexpr int TemperatureRaw = 120; // 31 on the heatsink scale
constexpr int DriveOnStatus = sim::DriveModel::OnBit;

// Every text a box took, in order, from the moment the watch began.
class BoxWatch {
public:
    BoxWatch(windows::PanelWindow& panel, std::initializer_list<const char*> boxes)
    {
        for (const char* box : boxes)
            QObject::connect(panel.textBox(box), &QLineEdit::textChanged, &context_,
                             [this, box](const QString& text) { shown_.emplace_back(box, text); });
    }
    // Each text shown that is not among the box's allowed texts.
    std::vector<std::string> strays(const std::map<std::string, QSet<QString>>& allowed) const
    {
        std::vector<std::string> found;
        for (const auto& [box, text] : shown_) {
            const auto it = allowed.find(box);
            if (it == allowed.end() || !it->second.contains(text))
                found.push_back(box + ": \"" + text.toStdString() + "\"");
        }
        return found;
    }
    int changes() const { return static_cast<int>(shown_.size()); }

private:
    QObject context_;
    std::vector<std::pair<std::string, QString>> shown_;
};

class ShownReadings : public ProgramFixture, public ::testing::WithParamInterface<SlowLine> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        const SlowLine& line = GetParam();
        sim->setLatencyMs(line.latencyMs);
        if (line.echoDelayMs > 0) {
            sim->setEchoWrites(true);
            sim->setEchoDelayMs(line.echoDelayMs);
        }
        sim->setRegister(Register::DcLinkCurrent, CurrentRaw);
        sim->setRegister(Register::HeatsinkTemperature, TemperatureRaw);
    }
    LineRecordRequest lineRecordRequest() override
    {
        qputenv("KESTRA_TRACE", recordPath.toLocal8Bit());
        LineRecordRequest request = lineRecordFromEnvironment();
        qunsetenv("KESTRA_TRACE");
        return request;
    }

    QString text(const char* box) { return panel().textBox(box)->text(); }

    // The panel's boxes may show the drive's own value or that no answer came.
    std::map<std::string, QSet<QString>> panelTexts() const
    {
        return {{"Text2", {StatusShown(DriveOnStatus), NoAnswerText}},
                {"Text4", {CurrentShown(CurrentRaw), NoAnswerText}},
                {"Text5", {TemperatureShown(TemperatureRaw), NoAnswerText}}};
    }

    // Ends the program, which writes its record out, and pairs each of its
    // readings with what the drive sent for that read.
    sim::ReadingCheck readingsOfTheSession()
    {
        program.reset();
        const std::string path = recordPath.toStdString();
        return sim::checkReadings(sim::readTraceFile(path), sim::readReadings(path), sim->trace(), sim->answers());
    }
    void expectEveryReadingTheDrives()
    {
        const sim::ReadingCheck check = readingsOfTheSession();
        EXPECT_TRUE(check.mismatch.empty()) << check.mismatch;
        EXPECT_GT(check.taken, 0);
        EXPECT_TRUE(check.wrong.empty()) << sim::readingCheckText(check);
    }

    QTemporaryDir dir;
    const QString recordPath = dir.filePath("record.txt");
};

} // namespace

class VirtualShownReadings : public ::testing::TestWithParam<SlowLine> {
protected:
    VirtualShownReadings()
    {
        const SlowLine& line = GetParam();
        on.drive().setLatencyMs(line.latencyMs);
        if (line.echoDelayMs > 0) {
            on.drive().setEchoWrites(true);
            on.drive().setEchoDelayMs(line.echoDelayMs);
        }
        on.drive().setRegister(Register::DcLinkCurrent, CurrentRaw);
        on.drive().setRegister(Register::HeatsinkTemperature, TemperatureRaw);
    }
    QString text(const char* box) { return on.panel().textBox(box)->text(); }
    void click(const char* button) { QTest::mouseClick(on.panel().button(button), Qt::LeftButton); }

    VirtualPanel on{sim::SimulatorOptions{}};
};

TEST_P(VirtualShownReadings, TurnOnRefreshAndReadByNumberShowOnlyTheDrivesValues)
{
    BoxWatch watch(on.panel(), {"Text2", "Text4", "Text5", "Text3"});
    click("Command1"); // TURN ON
    ASSERT_TRUE(on.drive().registerValue(Register::Status) & DriveOnStatus);
    click("Command2"); // REFRESH SCREEN
    EXPECT_EQ(text("Text2"), StatusShown(DriveOnStatus));
    EXPECT_EQ(text("Text4"), "252  [mA]");
    EXPECT_EQ(text("Text5"), "31");

    on.panel().textBox("Text1")->setText(QString::number(Register::HeatsinkTemperature));
    BoxWatch byNumber(on.panel(), {"Text3"});
    click("Command4"); // RD
    EXPECT_EQ(text("Text3"), QString::number(TemperatureRaw));

    std::map<std::string, QSet<QString>> allowed = {{"Text2", {StatusShown(DriveOnStatus), NoAnswerText}},
                                                    {"Text4", {CurrentShown(CurrentRaw), NoAnswerText}},
                                                    {"Text5", {TemperatureShown(TemperatureRaw), NoAnswerText}},
                                                    {"Text3", {QString::number(TemperatureRaw), "-1"}}};
    EXPECT_GE(watch.changes(), 4);
    for (const std::string& stray : watch.strays(allowed))
        ADD_FAILURE() << "shown on the way: " << stray;
    EXPECT_EQ(byNumber.changes(), 1);
    EXPECT_EQ(on.lineViolations(), "");
    EXPECT_GT(on.readingsTaken(), 0);
    for (const std::string& wrong : on.wrongReadings())
        ADD_FAILURE() << wrong;
}

INSTANTIATE_TEST_SUITE_P(Lines, VirtualShownReadings, ::testing::ValuesIn(Lines),
                         [](const ::testing::TestParamInfo<SlowLine>& info) { return info.param.name; });

TEST_P(ShownReadings, ACycleRunShowsNoWrongReadoutAndNeverTurnsTheDirectionWhileTurning)
{
    turnDriveOn();
    openCycleWindow();
    cycleWindow().textBox("Text5")->setText("20");
    cycleWindow().textBox("Text6")->setText("15");
    const std::size_t sentBefore = sim::programBytes(sim->trace()).size();
    const std::vector<Write> oneCycle = oneCycleWrites(20, 15);
    auto runWrites = [&] {
        const auto bytes = sim::programBytes(sim->trace());
        return writesIn(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(sentBefore), bytes.end()));
    };

    // The frequency box reads register 12, in counts of 6.25 Hz: 0 to 3 up
    // to 20 Hz; the current and temperature are held where they were put.
    auto allowed = panelTexts();
    allowed["Text3"] = {"-1", "0", "1", "2", "3"};
    BoxWatch watch(panel(), {"Text2", "Text3", "Text4", "Text5"});
    QSet<QString> frequencies;
    QObject::connect(panel().textBox("Text3"), &QLineEdit::textChanged, timers,
                     [&frequencies](const QString& t) { frequencies << t; });
    every(20, [&] {
        if (!startsWith(runWrites(), oneCycle))
            return false;
        clickStop();
        return true;
    });
    clickRun(); // returns when the run is over

    const auto w = runWrites();
    ASSERT_TRUE(startsWith(w, oneCycle)) << w.size() << " writes";
    EXPECT_EQ(w.back(), (Write{Register::Direction, 0}));
    EXPECT_EQ(sim->directionChangeWarnings(), 0);
    for (const std::string& stray : watch.strays(allowed))
        ADD_FAILURE() << "shown during the run: " << stray;
    EXPECT_TRUE(frequencies.contains("3") || frequencies.contains("2")) << frequencies.values().join(",").toStdString();
    expectCleanTrace();
    expectEveryReadingTheDrives();
}

INSTANTIATE_TEST_SUITE_P(Lines, ShownReadings, ::testing::ValuesIn(Lines),
                         [](const ::testing::TestParamInfo<SlowLine>& info) { return info.param.name; });
