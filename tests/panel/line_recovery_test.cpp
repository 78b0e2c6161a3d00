// A line lost and back on the same device path, as an adapter unplugged and
// plugged in again: the drive simulator's link stands for the device. The
// panel opens the device again by itself, writes nothing on reopening, and
// reads the drive's status, current and temperature once, so the panel shows
// what the drive on the line now holds.
#include "drive/drive_codes.h"
#include "drive/register_map.h"
#include "exchange/drive_session.h"
#include "simulator/drive_simulator.h"
#include "windows/panel_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kestra;

namespace {

using Bytes = std::vector<std::uint8_t>;

class LineRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        link = dir.filePath("com1").toStdString();
        simulator = startDrive(/*heatsinkRaw=*/60, /*currentRaw=*/40);
        ASSERT_NE(simulator, nullptr);
        qputenv("KESTRA_COM1", QByteArray::fromStdString(link));
        session = std::make_unique<DriveSession>();
        QString reason;
        ASSERT_TRUE(session->open(1, &reason)) << reason.toStdString();
        panel = std::make_unique<windows::PanelWindow>(*session);
        QObject::connect(panel.get(), &windows::PanelWindow::endProgram, [this] { ++endProgramCalls; });
        panel->show();
    }
    void TearDown() override
    {
        panel.reset();
        session.reset();
        qunsetenv("KESTRA_COM1");
    }

    // A drive on the link path whose current and temperature readings are pinned.
    std::unique_ptr<sim::DriveSimulator> startDrive(int heatsinkRaw, int currentRaw)
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        options.linkPath = link;
        auto drive = std::make_unique<sim::DriveSimulator>(options);
        std::string error;
        if (!drive->start(&error)) {
            ADD_FAILURE() << error;
            return nullptr;
        }
        drive->setHeatsinkRaw(heatsinkRaw);
        drive->setRegister(Register::DcLinkCurrent, currentRaw);
        return drive;
    }

    QString text(const char* box) const { return panel->textBox(box)->text(); }
    void click(const char* button) const { panel->button(button)->click(); }
    Bytes sent() const { return sim::programBytes(simulator->trace()); }

    bool waitFor(const std::function<bool()>& condition, int ms)
    {
        for (int waited = 0; waited < ms && !condition(); waited += 20)
            QTest::qWait(20);
        return condition();
    }
    bool lost()
    {
        return waitFor([this] { return panel->MSComm1().lineLost(); }, 3000);
    }
    bool back()
    {
        return waitFor([this] { return panel->MSComm1().PortOpen(); }, 3000);
    }

    // The line is back: the panel reads status, current and temperature once by
    // itself, and sends nothing else.
    void expectReadAgainOnItsOwn()
    {
        ASSERT_TRUE(waitFor([this] { return sent().size() >= 3; }, 1000)) << "the panel did not read the drive again";
        QTest::qWait(200);
        EXPECT_EQ(sent(), (Bytes{Register::Status, Register::DcLinkCurrent, Register::HeatsinkTemperature}));
        expectReadingsShown();
    }

    // REFRESH shows the readings the simulator holds right now.
    void expectTrueReadings()
    {
        click("Command2");
        expectReadingsShown();
    }

    void expectReadingsShown()
    {
        EXPECT_EQ(text("Text2").toStdString(), std::string(StatusText(simulator->registerValue(Register::Status))));
        EXPECT_EQ(text("Text4"),
                  QString::number(CurrentFromReading(simulator->registerValue(Register::DcLinkCurrent))) + "  [mA]");
        EXPECT_EQ(text("Text5"),
                  QString::number(TemperatureFromReading(simulator->registerValue(Register::HeatsinkTemperature))));
    }

    QTemporaryDir dir;
    std::string link;
    std::unique_ptr<sim::DriveSimulator> simulator;
    std::unique_ptr<DriveSession> session;
    std::unique_ptr<windows::PanelWindow> panel;
    int endProgramCalls = 0;
};

} // namespace

TEST_F(LineRecoveryTest, DroppedAndRestoredTheLineComesBackAndCarriesOn)
{
    expectTrueReadings();
    const QString before = text("Text4");
    simulator->dropLine();
    ASSERT_TRUE(lost()) << "the drop went unnoticed";
    EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
    EXPECT_EQ(text("Text4"), "NOT LIVE") << "the old reading " << before.toStdString() << " stayed";
    EXPECT_EQ(text("Text5"), "NOT LIVE");
    EXPECT_TRUE(session->recovery().retrying());

    simulator->clearTrace();
    std::string error;
    ASSERT_TRUE(simulator->restoreLine(&error)) << error;
    ASSERT_TRUE(back()) << "the line did not come back";
    EXPECT_FALSE(session->recovery().retrying());
    expectReadAgainOnItsOwn();
    EXPECT_TRUE(simulator->lineSettingsOk()) << "the reopened line lacks 2400 8N1";
    expectTrueReadings();
}

TEST_F(LineRecoveryTest, ANewDriveOnTheSamePathIsReadAfterTheOldOneWentAway)
{
    expectTrueReadings();
    simulator.reset(); // the old one's link goes with it
    ASSERT_TRUE(lost()) << "the end of the drive went unnoticed";
    EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
    click("Command2"); // nothing to send it on: the panel still says so
    EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
    QTest::qWait(1200); // a retry finds nothing there

    simulator = startDrive(/*heatsinkRaw=*/90, /*currentRaw=*/200);
    ASSERT_NE(simulator, nullptr);
    ASSERT_TRUE(back()) << "the new drive's line was not opened";
    expectReadAgainOnItsOwn();
    EXPECT_EQ(text("Text4"), QString::number(CurrentFromReading(200)) + "  [mA]");

    // EXIT gives the new drive its reset order, last.
    click("Command3");
    EXPECT_EQ(endProgramCalls, 1);
    const Bytes bytes = sent();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(Bytes(bytes.end() - 2, bytes.end()), (Bytes{192 + 15, ResetCode}));
}

// A slider moved while the line is lost sends nothing: its thumb goes back to where it
// rested and the panel says nothing was sent, on the slider and in the note.
TEST_F(LineRecoveryTest, ASliderMovedOnALostLineSendsNothingAndGoesBack)
{
    for (const char* name : {"Slider2", "Slider6", "Slider7"}) {
        windows::Slider* slider = panel->slider(name);
        slider->settle(slider->minimum() + 20);
    }
    simulator->dropLine();
    ASSERT_TRUE(lost());
    simulator->clearTrace();
    for (const char* name : {"Slider2", "Slider6", "Slider7"}) {
        windows::Slider* slider = panel->slider(name);
        const int rested = slider->Value();
        slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
        ASSERT_NE(slider->Value(), rested);
        emit slider->Click();
        EXPECT_EQ(slider->Value(), rested) << name;
        EXPECT_TRUE(slider->toolTip().contains("Nothing was sent")) << slider->toolTip().toStdString();
        QLabel* note = panel->findChild<QLabel*>("RefusalNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(panel.get()));
        EXPECT_EQ(note->text(), "NOT SENT: LINE LOST");
    }
    EXPECT_TRUE(sent().empty());

    // Back, a move goes out again and the note goes.
    std::string error;
    ASSERT_TRUE(simulator->restoreLine(&error)) << error;
    ASSERT_TRUE(back());
    expectReadAgainOnItsOwn();
    simulator->clearTrace();
    windows::Slider* slider = panel->slider("Slider6");
    slider->triggerAction(QAbstractSlider::SliderPageStepAdd);
    emit slider->Click();
    EXPECT_EQ(sent().size(), 3u);
    EXPECT_FALSE(slider->toolTip().contains("Nothing was sent"));
    EXPECT_FALSE(panel->findChild<QLabel*>("RefusalNote")->isVisibleTo(panel.get()));
}

TEST_F(LineRecoveryTest, ExitWhileLostEndsAndStopsTrying)
{
    simulator->dropLine();
    ASSERT_TRUE(lost());
    click("Command3"); // nothing dismissed first
    EXPECT_EQ(endProgramCalls, 1);
    std::string error;
    ASSERT_TRUE(simulator->restoreLine(&error)) << error;
    QTest::qWait(1500);
    EXPECT_FALSE(panel->MSComm1().PortOpen()) << "an ended program opened the port again";
    EXPECT_FALSE(session->recovery().retrying());
}
