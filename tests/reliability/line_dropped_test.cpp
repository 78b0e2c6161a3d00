// The line dropped under the program, once during a panel action and once
// during a cycle run, on a pseudo-terminal in real time: only the port tells
// that its device has gone and that it is back. The panel names the loss to
// the operator, sends nothing while the device is away, opens it again once
// it is back, and EXIT still ends the program with the drive's reset order.
#include "drive/register_map.h"
#include "fault_fixture.h"

#include <string>
#include <vector>

using namespace kestra;
using namespace kestra::reliability;
using cycle::RunResult;
using windows::test::Bytes;

namespace {

class LineDropped : public FaultTest {
protected:
    void SetUp() override
    {
        FaultTest::SetUp();
        if (HasFatalFailure())
            return;
        simulator->setRegister(PlainRegister, 9);
        panel->textBox("Text1")->setText(QString::number(PlainRegister));
    }

    // This simulator has no link, and a new pseudo-terminal may take the
    // dropped one's number: COM1 names nothing until the line is restored.
    void dropTheLine()
    {
        simulator->dropLine();
        qputenv("KESTRA_COM1", "/dev/kestra-dropped-line");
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
        // The line comes back on a new pseudo-terminal, and COM1's name
        // follows it as a stable device name would.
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
        QTest::mouseClick(panel->button("Command4"), Qt::LeftButton);
        EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(PlainRegister)));
    }
};

} // namespace

TEST_F(LineDropped, DuringAPanelActionIsNamedAndTheLineOpensAgainOnceBack)
{
    bool dropped = false;
    QObject::connect(panel.get(), &windows::PanelWindow::actionStarted, panel.get(), [&](const QString&) {
        if (!dropped)
            dropTheLine();
        dropped = true;
    });
    QTest::mouseClick(panel->button("Command2"), Qt::LeftButton);
    ASSERT_TRUE(dropped);
    EXPECT_EQ(text("Text2"), "COM1 LOST: REMOVED");
    EXPECT_EQ(text("Text4"), "NOT LIVE");
    EXPECT_EQ(text("Text5"), "NOT LIVE");
    pause(150);
    expectBackOnceRestored();
    clickExitAndExpectTheEnd();
}

TEST_F(LineDropped, DuringACycleRunEndsTheRunAndTheLineOpensAgainOnceBack)
{
    QTest::mouseClick(panel->button("Command1"), Qt::LeftButton); // the drive on
    simulator->clearTrace();
    cycleWindow->show();
    // Cycling has begun a while before the line goes; its loss ends the run by itself.
    QObject scope;
    QTimer::singleShot(1500, Qt::PreciseTimer, &scope, [this] { dropTheLine(); });
    runCycle();

    ASSERT_TRUE(runResult.has_value());
    EXPECT_EQ(static_cast<int>(*runResult), static_cast<int>(RunResult::LineLost));
    EXPECT_EQ(cycleWindow->label("Label1")->text(), "LINE LOST !");
    EXPECT_TRUE(cycleWindow->isVisible()) << "a lost line keeps the window open, saying so";
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(cycleWindow->sequencer().runInProgress());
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
    clickExitAndExpectTheEnd();
}
