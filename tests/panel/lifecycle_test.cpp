// Choosing the port, and EXIT: the drive's reset order is the last thing on
// the line, whatever was running.
#include "panel_fixture.h"

#include "drive/drive_codes.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QSignalSpy>

#include <type_traits>

namespace kestra::windows::test {
namespace {

// The port selection window with the panel it loads, wired as the program wires them.
class StartUpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QObject::connect(&baud, &BaudWindow::portChosen, [this](int) {
            QString reason;
            auto opened = std::make_unique<DriveSession>();
            if (!opened->open(baud.ComPort, &reason)) {
                baud.refusePort(reason);
                return;
            }
            session = std::move(opened);
            panel = std::make_unique<PanelWindow>(*session);
            panel->show();
            baud.portOpened();
        });
        baud.show();
    }
    void TearDown() override
    {
        qunsetenv("KESTRA_COM1");
        qunsetenv("KESTRA_COM2");
    }

    std::unique_ptr<sim::DriveSimulator> startSimulator()
    {
        sim::SimulatorOptions options;
        options.quiet = true;
        auto s = std::make_unique<sim::DriveSimulator>(options);
        std::string error;
        EXPECT_TRUE(s->start(&error)) << error;
        return s;
    }

    void clickPort(const char* button) { QTest::mouseClick(baud.button(button), Qt::LeftButton); }

    QMessageBox* refusalBox() const { return baud.findChild<QMessageBox*>("PortRefused"); }

    BaudWindow baud;
    std::unique_ptr<DriveSession> session;
    std::unique_ptr<PanelWindow> panel;
};

TEST_F(StartUpTest, NothingIsChosenBeforeAPortButton)
{
    EXPECT_EQ(baud.ComPort, 0);
    EXPECT_TRUE(baud.isVisible());
}

struct PortCase {
    const char* button;
    const char* variable;
    int port;
};

class PortChoice : public StartUpTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(PortChoice, OpensThePanelOnThatPortAtTheDrivesLineSettings)
{
    const PortCase& c = GetParam();
    auto simulator = startSimulator();
    qputenv(c.variable, QByteArray::fromStdString(simulator->devicePath()));
    clickPort(c.button);
    ASSERT_TRUE(panel);
    EXPECT_EQ(baud.ComPort, c.port);
    EXPECT_EQ(panel->CamPort, c.port);
    EXPECT_EQ(panel->MSComm1().CommPort(), c.port);
    EXPECT_TRUE(panel->MSComm1().PortOpen());
    EXPECT_EQ(panel->MSComm1().devicePath().toStdString(), simulator->devicePath());
    EXPECT_FALSE(baud.isVisible());
    EXPECT_TRUE(panel->isVisible());
    QTest::qWait(50);
    EXPECT_TRUE(simulator->lineSettingsOk());
    EXPECT_TRUE(simulator->trace().empty()); // the load sends nothing
    // And the line works.
    panel->button("Command2")->click();
    EXPECT_EQ(sim::programBytes(simulator->trace()), (Bytes{2, 16, 27}));
}

INSTANTIATE_TEST_SUITE_P(Panel, PortChoice,
                         ::testing::Values(PortCase{"Command1", "KESTRA_COM1", 1},
                                           PortCase{"Command2", "KESTRA_COM2", 2}));

TEST_F(StartUpTest, AMissingDeviceSendsTheOperatorBackToThePortChoice)
{
    // A path of this process alone: the serial port's lock file is per path,
    // and another run trying the same missing device would make it look in use.
    const QString missing = QStringLiteral("/nonexistent-kestra-%1").arg(QCoreApplication::applicationPid());
    qputenv("KESTRA_COM1", missing.toLocal8Bit());
    QSignalSpy refused(&baud, &BaudWindow::portRefused);
    clickPort("Command1");
    EXPECT_FALSE(panel);
    EXPECT_EQ(baud.ComPort, 0);
    EXPECT_TRUE(baud.isVisible());
    ASSERT_EQ(refused.count(), 1);
    const QString reason = refused.at(0).at(0).toString();
    EXPECT_TRUE(reason.contains(missing)) << reason.toStdString();
    EXPECT_TRUE(reason.contains("no such device")) << reason.toStdString();
    QMessageBox* box = refusalBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->text().contains(missing)) << box->text().toStdString();

    // The operator reads the message and picks the other port, which works.
    box->close();
    auto simulator = startSimulator();
    qputenv("KESTRA_COM2", QByteArray::fromStdString(simulator->devicePath()));
    clickPort("Command2");
    ASSERT_TRUE(panel);
    EXPECT_EQ(baud.ComPort, 2);
    EXPECT_EQ(panel->CamPort, 2);
    EXPECT_FALSE(baud.isVisible());
}

// EXIT from the top level and from inside other actions' waits, on the
// drive's clock; on the real clock once, where a real timer's click lands
// inside the reset's real wait.
template <class Panel>
class ExitChecks : public Panel {
protected:
    // The trace ends in the reset order and stays that way.
    void expectResetOrderLast()
    {
        const Bytes before = this->sent();
        this->pause(300);
        const Bytes after = this->sent();
        EXPECT_EQ(after, before) << "bytes after EXIT";
        ASSERT_GE(after.size(), 2u);
        EXPECT_EQ(after[after.size() - 2], 207);
        EXPECT_EQ(after.back(), ResetCode);
        EXPECT_EQ(this->endProgramCalls, 1);
        EXPECT_TRUE(this->panel->line().ended());
        EXPECT_TRUE(this->panel->line().clock().abandoned()) << "the line's waits were not ended";
        EXPECT_FALSE(this->panel->MSComm1().PortOpen());
        EXPECT_FALSE(this->panel->isVisible());
        if constexpr (std::is_base_of_v<VirtualPanelTest, Panel>)
            EXPECT_EQ(this->violations(), "");
        else
            EXPECT_EQ(violations(this->trace()), "");
    }
};

class ExitTest : public ExitChecks<VirtualPanelTest> {};
class RealClockExitTest : public ExitChecks<PanelTest> {};

TEST_F(ExitTest, SendsExactlyTheResetOrderAndEnds)
{
    int hidden = 0;
    QObject::connect(panel.get(), &PanelWindow::hideAllWindows, [&] { ++hidden; });
    click("Command3");
    EXPECT_EQ(sent(), (Bytes{207, ResetCode}));
    EXPECT_EQ(hidden, 1);
    expectResetOrderLast();
    // A later click sends nothing.
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{207, ResetCode}));
    EXPECT_EQ(endProgramCalls, 1);
}

TEST_F(ExitTest, TheCloseBoxIsExit)
{
    panel->close();
    EXPECT_EQ(sent(), (Bytes{207, ResetCode}));
    expectResetOrderLast();
}

TEST_F(RealClockExitTest, DuringTheResetWaitsEndsThemAtOnce)
{
    at(300, [this] { click("Command3"); });
    click("Command6");
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 207, ResetCode}));
    expectResetOrderLast();
}

// On the drive's clock: the reset's pause ends as EXIT's order is out, not a wait later.
TEST_F(ExitTest, DuringTheResetWaitsEndsThemAtOnce)
{
    const std::int64_t start = nowMs();
    std::int64_t exitAt = -1;
    at(300, [this, &exitAt] {
        exitAt = nowMs();
        click("Command3");
    });
    click("Command6");
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 207, ResetCode}));
    ASSERT_EQ(exitAt, start + 300) << "EXIT clicked inside the pause, at its own time";
    const std::int64_t orderOut = programByteTime(trace(), 3) / 1000;
    EXPECT_GE(orderOut, exitAt);
    EXPECT_LE(nowMs() - orderOut, 20) << "the drive's time went on past the order's own pause";
    expectResetOrderLast();
}

TEST_F(ExitTest, DuringARefreshEndsItAfterTheReadInFlight)
{
    at(5, [this] { click("Command3"); });
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{2, 207, ResetCode}));
    expectResetOrderLast();
}

TEST_F(ExitTest, BetweenAWritesTwoBytesLetsTheValueByteGoFirst)
{
    at(5, [this] { click("Command3"); });
    clickSlider("Slider1", 9);
    EXPECT_EQ(sent(), (Bytes{212, 9, 207, ResetCode}));
    expectResetOrderLast();
}

TEST_F(ExitTest, WithAClickHeldAfterItStillEndsWithTheResetOrder)
{
    at(5, [this] {
        click("Command3");
        click("Command2");
    });
    click("Command1");
    const Bytes bytes = sent();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), (Bytes{206, TurnOnCode}));
    expectResetOrderLast();
}

// A click held behind EXIT never reaches the drive.
TEST_F(ExitTest, WithClicksHeldDropsThoseAfterIt)
{
    at(5, [this] {
        click("Command3");
        click("Command2");
    });
    click("Command1");
    EXPECT_EQ(sent(), (Bytes{206, TurnOnCode, 207, ResetCode}));
}

TEST_F(PanelTest, ALostLineIsShownAndNothingMoreIsSent)
{
    click("Command2");
    simulator->dropLine();
    pause(100);
    simulator->clearTrace();
    click("Command2");
    clickSlider("Slider1", 9);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
    const QString why = panel->textBox("Text2")->toolTip();
    EXPECT_TRUE(why.contains("COM1") && why.contains(QString::fromStdString(simulator->devicePath())))
        << why.toStdString();
    const auto boxes = panel->findChildren<QMessageBox*>("LineLost");
    ASSERT_EQ(boxes.size(), 1); // one message, however many clicks
    EXPECT_TRUE(boxes[0]->isVisible());
    EXPECT_FALSE(boxes[0]->isModal());
    // Beside the panel, never over its buttons.
    for (QPushButton* button : panel->findChildren<QPushButton*>()) {
        if (button->window() != panel.get())
            continue; // the message's own
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        EXPECT_FALSE(boxes[0]->frameGeometry().intersects(onScreen)) << button->objectName().toStdString();
    }
    EXPECT_EQ(text("Text4"), "NOT LIVE");
    EXPECT_EQ(text("Text5"), "NOT LIVE");
    // EXIT still ends the program.
    click("Command3");
    EXPECT_EQ(endProgramCalls, 1);
}

} // namespace
} // namespace kestra::windows::test
