// RESET MICRO's waits, and clicks that arrive while an action waits: they run
// inside the wait, but never inside an exchange. On the drive's clock (a
// virtual line) every wait is checked to the microsecond in no time; on the
// real clock only what the real clock alone can show: that the pause lasts
// its time on the monotonic clock, and that a click from a real timer lands
// inside a real wait.
#include "panel_fixture.h"

#include "drive/drive_codes.h"

#include <QElapsedTimer>

#include <vector>

namespace kestra::windows::test {
namespace {

// The real clock: the pause really lasts 1.2 s, and the windows live through it.
TEST_F(PanelTest, ResetMicroWritesTheResetWaitsThenRefreshes)
{
    ASSERT_EQ(panel->background(), SystemColour::InactiveCaptionText);
    SystemColour during = SystemColour::InactiveCaptionText;
    at(500, [&] { during = panel->background(); });
    QElapsedTimer clock;
    clock.start();
    click("Command6");
    const qint64 elapsed = clock.elapsed();

    EXPECT_EQ(during, SystemColour::AppWorkspace);
    EXPECT_EQ(panel->background(), SystemColour::ActiveBorder);
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 2, 16, 27}));
    // Two paced bytes, twelve 100 ms waits, three paced reads.
    EXPECT_GE(elapsed, 40 + 1200 + 60);
    const auto t = trace();
    const std::int64_t quiet = programByteTime(t, 2) - programByteTime(t, 1);
    EXPECT_GE(quiet, (20 + 1200) * 1000 - sim::BusyMachineToleranceUs);
    // The drive has restarted and answers again.
    EXPECT_EQ(text("Text2"), "Drive OK & OFF");
    EXPECT_EQ(violations(t), "");
}

// The same pause on the drive's clock, where nothing stamps a byte late: the
// panel shows the reset under way to the pause's last wait, and the refresh's
// first byte comes no sooner than the twelve waits after the reset's value byte.
TEST_F(VirtualPanelTest, ResetMicroPausesTwelveWaitsBeforeTheRefresh)
{
    ASSERT_EQ(panel->background(), SystemColour::InactiveCaptionText);
    std::vector<SystemColour> during;
    for (int ms : {500, 1200})
        at(ms, [&] { during.push_back(panel->background()); });
    const std::int64_t start = nowMs();
    click("Command6");

    EXPECT_EQ(during, (std::vector<SystemColour>{SystemColour::AppWorkspace, SystemColour::AppWorkspace}));
    EXPECT_EQ(panel->background(), SystemColour::ActiveBorder);
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 2, 16, 27}));
    EXPECT_GE(nowMs() - start, 40 + 1200 + 60);
    const auto t = trace();
    EXPECT_GE(programByteTime(t, 2) - programByteTime(t, 1), (20 + 1200) * 1000);
    EXPECT_EQ(text("Text2"), "Drive OK & OFF");
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, ResetMicroStaysAtTheActiveBorderColourAfterASecondReset)
{
    click("Command6");
    click("Command6");
    EXPECT_EQ(panel->background(), SystemColour::ActiveBorder);
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 2, 16, 27, 207, ResetCode, 2, 16, 27}));
    const auto t = trace();
    EXPECT_GE(programByteTime(t, 7) - programByteTime(t, 6), (20 + 1200) * 1000) << "the second reset's pause";
}

// A click during RESET MICRO's pause would reach a restarting
// microcontroller: it waits for the pause's end, then runs before the
// reset's own refresh.
TEST_F(VirtualPanelTest, ARefreshClickedDuringTheResetWaitsRunsAfterThem)
{
    at(300, [this] { click("Command2"); });
    const std::int64_t start = nowMs();
    click("Command6");
    EXPECT_GE(nowMs() - start, 40 + 1200 + 60);
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 2, 16, 27, 2, 16, 27}));
    const auto t = trace();
    EXPECT_GE(programByteTime(t, 2) - programByteTime(t, 1), (20 + 1200) * 1000);
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, ASliderClickedDuringTheResetWaitsRunsAfterThem)
{
    at(300, [this] { clickSlider("Slider5", 1); });
    click("Command6");
    EXPECT_EQ(sent(), (Bytes{207, ResetCode, 192 + 24, 1, 24, 2, 16, 27}));
    const auto t = trace();
    EXPECT_GE(programByteTime(t, 2) - programByteTime(t, 1), (20 + 1200) * 1000);
    EXPECT_EQ(simulator->registerValue(24), 1) << "the restarted drive took the write";
    EXPECT_EQ(violations(), "");
}

// A click that arrives while an exchange is in flight waits for that
// exchange to end; its own bytes follow whole. On the real clock the click
// comes from a real timer inside a real paced wait.
TEST_F(PanelTest, ASliderClickedDuringARefreshReadWaitsForThatRead)
{
    at(5, [this] { clickSlider("Slider1", 9); });
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{2, 212, 9, 20, 16, 27}));
    EXPECT_EQ(simulator->registerValue(20), 9);
    EXPECT_EQ(violations(trace()), "");
}

TEST_F(VirtualPanelTest, ASliderClickedDuringARefreshReadWaitsForThatRead)
{
    at(5, [this] { clickSlider("Slider1", 9); });
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{2, 212, 9, 20, 16, 27}));
    EXPECT_EQ(simulator->registerValue(20), 9);
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, ARefreshClickedBetweenAWritesTwoBytesComesAfterTheValueByte)
{
    at(5, [this] { click("Command2"); });
    clickSlider("Slider1", 9);
    EXPECT_EQ(sent(), (Bytes{212, 9, 2, 16, 27, 20}));
    EXPECT_EQ(panel->slider("Slider1")->Value(), 9);
    EXPECT_EQ(violations(), "");
}

// Two clicks held during TURN ON's write both run before TURN ON goes on, in
// the order they came: the slider's write first, then the read clicked after
// it, which nests between the slider's exchanges as any click during an
// action does.
TEST_F(VirtualPanelTest, ClicksHeldDuringOneExchangeRunBeforeTheNextOne)
{
    at(5, [this] {
        clickSlider("Slider5", 2);
        panel->textBox("Text1")->setText("20");
        click("Command4");
    });
    click("Command1");
    const Bytes bytes = sent();
    ASSERT_EQ(bytes.size(), 12u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 2), (Bytes{206, TurnOnCode}));
    const Bytes held(bytes.begin() + 2, bytes.begin() + 6);
    EXPECT_EQ(held, (Bytes{192 + 24, 2, 20, 24})) << "held clicks' bytes";
    EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.end()), (Bytes{2, 16, 27, 212, 15, 20}));
    EXPECT_EQ(simulator->registerValue(24), 2);
    EXPECT_EQ(text("Text3"), "15");
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, AClickDuringAnExchangeIsServedEvenWhenNoExchangeFollows)
{
    at(5, [this] { click("Command2"); });
    panel->textBox("Text1")->setText("20");
    click("Command4");
    pause(50); // the held refresh runs from the event loop
    EXPECT_EQ(sent(), (Bytes{20, 2, 16, 27}));
    EXPECT_EQ(violations(), "");
}

} // namespace
} // namespace kestra::windows::test
