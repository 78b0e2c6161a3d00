// The program with KESTRA_TRACE: a cycle run recorded, checked by the
// simulator's checker and drawn by the plot tool; and a record that cannot
// be opened, told once while the program works on.
#include "program_fixture.h"

#include "trend/session_trend.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <set>
#include <sstream>

using namespace kestra;
using namespace kestra::test;

namespace {

// The window's start speeds.
const std::vector<Write> OneCycle = oneCycleWrites(50, 45);

struct Ran {
    int exitCode = -1;
    QString output;
};

Ran run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

LineRecordRequest requestFor(const QString& path)
{
    qputenv("KESTRA_TRACE", path.toLocal8Bit());
    LineRecordRequest request = lineRecordFromEnvironment();
    qunsetenv("KESTRA_TRACE");
    return request;
}

class RecordedProgram : public ProgramFixture {
protected:
    LineRecordRequest lineRecordRequest() override { return requestFor(recordPath); }
    QTemporaryDir dir;
    const QString recordPath = dir.filePath("run.txt");
};

class RefusedRecord : public ProgramFixture {
protected:
    LineRecordRequest lineRecordRequest() override { return requestFor(refusedPath); }
    QTemporaryDir dir;
    const QString refusedPath = dir.filePath("no-such-folder/run.txt");
};

std::vector<QWidget*> refusalNotices()
{
    std::vector<QWidget*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "LineRecordRefused")
            found.push_back(w);
    return found;
}

// A readings table's rows, split into their cells.
std::vector<QStringList> rowsOf(const QString& table)
{
    std::vector<QStringList> rows;
    for (const QString& line : table.split('\n', Qt::SkipEmptyParts))
        rows.push_back(line.split(','));
    return rows;
}

// The texts in the order a box showed them, each once until it changed.
class BoxTexts {
public:
    explicit BoxTexts(QLineEdit* box)
    {
        QObject::connect(box, &QLineEdit::textChanged, box, [this](const QString& text) { shown.push_back(text); });
    }
    std::vector<QString> shown;
};

std::vector<QString> changesOf(std::vector<QString> texts)
{
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

// `shown` in order among `all`, as a box that shows some of the readings of a register.
bool inOrderAmong(const std::vector<QString>& shown, const std::vector<QString>& all)
{
    auto at = all.begin();
    for (const QString& text : shown) {
        at = std::find(at, all.end(), text);
        if (at == all.end())
            return false;
    }
    return true;
}

} // namespace

TEST_F(RecordedProgram, TheRecordsReadingsAsATableAreWhatThePanelShowedAndWhatTheTrendSaves)
{
    BoxTexts frequency(panel().textBox("Text3"));
    BoxTexts current(panel().textBox("Text4"));
    BoxTexts temperature(panel().textBox("Text5"));
    turnDriveOn();
    // Some reads go unanswered: the panel says NO ANSWER, the table has no value.
    sim->setSilentEveryNth(9);
    openCycleWindow("0.3");
    every(20, [&] {
        const auto w = writes();
        if (w.size() < OneCycle.size() || !std::equal(OneCycle.begin(), OneCycle.end(), w.end() - OneCycle.size()))
            return false;
        clickStop();
        return true;
    });
    clickRun(); // returns when the run is over
    sim->setSilentEveryNth(0);
    std::ostringstream saved;
    program->sessionTrend()->writeCsv(saved);
    program.reset(); // the record is written out as the program ends

    const QString table = dir.filePath("readings.csv");
    const Ran plot = run(KESTRA_PLOT, {"--csv", recordPath, table});
    ASSERT_EQ(plot.exitCode, 0) << plot.output.toStdString();
    QFile file(table);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto rows = rowsOf(QString::fromUtf8(file.readAll()));
    ASSERT_GT(rows.size(), 50u);
    EXPECT_EQ(rows.front().join(','), "time [s],register,raw byte,value,unit,phase");

    // What the panel would have shown for each row, box by box.
    std::vector<QString> frequencyRows, currentRows, temperatureRows;
    int missing = 0;
    std::set<QString> phases;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const QStringList& r = rows[i];
        ASSERT_EQ(r.size(), 6) << r.join(',').toStdString();
        const bool answered = r[2] != "-1";
        missing += !answered;
        EXPECT_EQ(r[3].isEmpty(), !answered) << r.join(',').toStdString();
        if (!r[5].isEmpty())
            phases.insert(r[5]);
        if (r[1] == "12") {
            EXPECT_EQ(r[4], "Hz");
            frequencyRows.push_back(r[2]); // the data box shows the count
        } else if (r[1] == "16") {
            EXPECT_EQ(r[4], "mA");
            currentRows.push_back(answered ? r[3] + "  [mA]" : "NO ANSWER");
        } else if (r[1] == "27") {
            EXPECT_EQ(r[4], "0-100");
            temperatureRows.push_back(answered ? r[3] : "NO ANSWER");
        }
    }
    EXPECT_GT(missing, 0);
    EXPECT_EQ(phases, (std::set<QString>{"start-up", "1", "2", "3", "4", "stopping"}));
    // A ramp wait reads the frequency twice a pass and shows the second.
    EXPECT_TRUE(inOrderAmong(frequency.shown, frequencyRows));
    EXPECT_GE(frequency.shown.size(), 10u);
    EXPECT_EQ(changesOf(currentRows), current.shown);
    EXPECT_EQ(changesOf(temperatureRows), temperature.shown);

    // The TREND window saves the same rows, on the session's own clock.
    const auto trendRows = rowsOf(QString::fromStdString(saved.str()));
    ASSERT_EQ(trendRows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(trendRows[i].mid(1), rows[i].mid(1)) << i << ": " << trendRows[i].join(',').toStdString();
}

TEST_F(RecordedProgram, ACycleRunRecordedPassesTheCheckAndItsPictureShowsTheFourPhases)
{
    ASSERT_NE(program->lineRecord(), nullptr);
    EXPECT_TRUE(refusalNotices().empty());
    turnDriveOn();
    openCycleWindow("0.3");
    every(20, [&] {
        const auto w = writes();
        if (w.size() < OneCycle.size() || !std::equal(OneCycle.begin(), OneCycle.end(), w.end() - OneCycle.size()))
            return false;
        clickStop();
        return true;
    });
    sim->clearTrace();
    clickRun(); // returns when the run is over
    const auto simulated = sim->trace();
    const auto w = writesIn(sim::programBytes(simulated));
    ASSERT_GE(w.size(), OneCycle.size());
    EXPECT_EQ(w.back(), (Write{30, 0}));
    program.reset(); // the record is written out as the program ends

    // Every byte the program sent during the run, in order: the record holds
    // more (the start before the run) and ends with what the simulator saw.
    const auto recorded = sim::readTraceFile(recordPath.toStdString());
    const auto recordedSent = sim::programBytes(recorded);
    const auto simulatedSent = sim::programBytes(simulated);
    ASSERT_GE(recordedSent.size(), simulatedSent.size());
    EXPECT_TRUE(std::equal(simulatedSent.begin(), simulatedSent.end(), recordedSent.end() - simulatedSent.size()));
    const auto received = std::count_if(recorded.begin(), recorded.end(), [](const auto& e) { return !e.fromProgram; });
    EXPECT_GT(received, 100);

    // Stamped on the program's own clock, the record holds the 20 ms exactly:
    // no tolerance for delivery.
    const Ran check = run(KESTRA_DRIVE_SIM, {"--check", recordPath, "--tolerance-ms", "0"});
    EXPECT_EQ(check.exitCode, 0) << check.output.toStdString();
    EXPECT_TRUE(check.output.startsWith("trace OK: ")) << check.output.toStdString();
    EXPECT_TRUE(
        check.output.contains(QRegularExpression("answers to \\d+ reads: median [0-9.]+ ms, p99 [0-9.]+ ms, "
                                                 "max [0-9.]+ ms; \\d+ later than 20 ms; 0 unanswered; 0 of two")))
        << check.output.toStdString();

    const QString picture = dir.filePath("run.png");
    const Ran plot = run(KESTRA_PLOT, {recordPath, picture});
    EXPECT_EQ(plot.exitCode, 0) << plot.output.toStdString();
    EXPECT_TRUE(plot.output.contains("phases: 4 (1 2 3 4)")) << plot.output.toStdString();
    EXPECT_TRUE(plot.output.contains("cycles through phase 4: 1")) << plot.output.toStdString();
    const QImage image(picture);
    EXPECT_FALSE(image.isNull());
    EXPECT_GE(image.width(), 800);
}

TEST_F(RefusedRecord, IsToldOnceInANoticeThatDoesNotBlockAndTheProgramWorksOn)
{
    EXPECT_EQ(program->lineRecord(), nullptr);
    const auto notices = refusalNotices();
    ASSERT_EQ(notices.size(), 1u);
    auto* notice = qobject_cast<QMessageBox*>(notices.front());
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(notice->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(notice->text(), "Cannot open the line record " + refusedPath +
                                  ": No such file or directory. The program runs on without a record.");

    program->start(); // told once, however often the windows are shown
    EXPECT_EQ(refusalNotices().size(), 1u);

    // The panel came up on COM1 behind the notice and talks to the drive.
    turnDriveOn();
    EXPECT_EQ(panel().textBox("Text2")->text(), "Drive OK & ON");
    EXPECT_FALSE(writes().empty());
    expectCleanTrace();
    EXPECT_FALSE(QFileInfo::exists(refusedPath));
}
