// The program with KESTRA_TRACE: a cycle run recorded, checked by the
// simulator's checker and drawn by the plot tool; and a record that cannot
// be opened, told once while the program works on.
#include "program_fixture.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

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

} // namespace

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
    EXPECT_TRUE(check.output.contains(QRegularExpression("answers to \\d+ reads: median [0-9.]+ ms, p99 [0-9.]+ ms, "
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
