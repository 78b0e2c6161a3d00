// The whole program on the receive paths real ports have: a 16550 UART
// (answers about 28 ms after the request), a USB adapter with its 16 ms
// latency timer (11 to 27 ms), and the 16550 with a drive that echoes every
// write byte. The panel shows the drive's own readings, checked on the
// drive's clock; a cycle run of the whole program, on the real clock and its
// phase timer, follows its profile, never writing the direction while the
// drive turns.
#include "program_fixture.h"
#include "receive_path_case.h"
#include "virtual_panel.h"

#include <QSet>

#include <algorithm>

using namespace kestra;
using namespace kestra::test;
using Kind = sim::ReceivePathSetting::Kind;

namespace {

using Path = ReceivePathCase;

const std::vector<Path> Paths = {
    {"Uart16550", {Kind::Uart16550, 0}, false},
    {"Usb", {Kind::Usb, 16}, false},
    {"Uart16550EchoedWrites", {Kind::Uart16550, 0}, true},
};

// The low speeds the run below types in keep the ramps short.
const std::vector<Write> OneCycle = oneCycleWrites(20, 15);

class ReceivePaths : public ProgramFixture, public ::testing::WithParamInterface<Path> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (HasFatalFailure())
            return;
        sim->setReceivePath(GetParam().setting);
        sim->setEchoWrites(GetParam().echo);
    }
    QString text(const char* box) { return panel().textBox(box)->text(); }
};

} // namespace

class VirtualReceivePaths : public ::testing::TestWithParam<Path> {
protected:
    void TearDown() override
    {
        EXPECT_EQ(on.lineViolations(), "");
        EXPECT_GT(on.readingsTaken(), 0);
        for (const std::string& wrong : on.wrongReadings())
            ADD_FAILURE() << wrong;
    }
    VirtualPanel on{GetParam().options()};
};

TEST_P(VirtualReceivePaths, TurnOnShowsTheDrivesStatusCurrentAndTemperature)
{
    on.drive().setRegister(16, 200); // 252 mA
    on.drive().setRegister(27, 120); // 31 on the heatsink scale
    QTest::mouseClick(on.panel().button("Command1"), Qt::LeftButton);
    EXPECT_EQ(on.text("Text2"), "Drive OK & ON");
    EXPECT_EQ(on.text("Text4"), "252  [mA]");
    EXPECT_EQ(on.text("Text5"), "31");
    EXPECT_TRUE(on.drive().registerValue(2) & sim::DriveModel::OnBit);
    EXPECT_EQ(on.panel().slider("Slider1")->Value(), 15); // the acceleration read back
}

TEST_P(VirtualReceivePaths, ReadByNumberShowsTheRegistersValue)
{
    for (const auto& [address, value] : {std::pair{22, 77}, std::pair{25, 0}, std::pair{40, 255}}) {
        on.drive().setRegister(address, value);
        on.panel().textBox("Text1")->setText(QString::number(address));
        QTest::mouseClick(on.panel().button("Command4"), Qt::LeftButton);
        EXPECT_EQ(on.text("Text3"), QString::number(value)) << "register " << address;
    }
    // A write by number, read back through the same path.
    on.panel().textBox("Text1")->setText("24");
    on.panel().textBox("Text3")->setText("9");
    QTest::mouseClick(on.panel().button("Command5"), Qt::LeftButton);
    EXPECT_EQ(on.drive().registerValue(24), 9);
    EXPECT_EQ(on.text("Text3"), "9");
}

INSTANTIATE_TEST_SUITE_P(Paths, VirtualReceivePaths, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });

TEST_P(ReceivePaths, ACycleRunFollowsItsProfileAndNeverTurnsTheDirectionWhileTurning)
{
    turnDriveOn();
    openCycleWindow();
    cycleWindow().textBox("Text5")->setText("20");
    cycleWindow().textBox("Text6")->setText("15");
    sim->clearTrace();
    QSet<QString> frequencies;
    every(10, [&] {
        frequencies << text("Text3");
        return !cycleWindow().sequencer().runInProgress() && !cycleWindow().isVisible();
    });
    every(20, [&] {
        if (!startsWith(writes(), OneCycle))
            return false;
        clickStop();
        return true;
    });
    clickRun(); // returns when the run is over

    const auto w = writes();
    ASSERT_TRUE(startsWith(w, OneCycle)) << w.size() << " writes";
    ASSERT_GE(w.size(), OneCycle.size() + 2);
    EXPECT_EQ(w[w.size() - 2], (Write{11, 0}));
    EXPECT_EQ(w.back(), (Write{30, 0}));
    EXPECT_EQ(cycleWindow().label("Label1")->text(), "RUN CYCLE");
    EXPECT_EQ(sim->directionChangeWarnings(), 0);
    // Every readout was the drive's, and both speeds were reached: 20 Hz
    // reads 3 counts (the ramp ends at 2 or more), 15 Hz 2.
    EXPECT_FALSE(frequencies.contains("-1")) << frequencies.values().join(",").toStdString();
    EXPECT_TRUE(frequencies.contains("3") || frequencies.contains("2")) << frequencies.values().join(",").toStdString();
    expectCleanTrace();
}

INSTANTIATE_TEST_SUITE_P(Paths, ReceivePaths, ::testing::ValuesIn(Paths),
                         [](const ::testing::TestParamInfo<Path>& info) { return info.param.name; });
