// Each panel action against the drive simulator: the bytes it puts on the
// line and what the boxes and sliders show afterwards.
#include "panel_fixture.h"

#include "link/drive_codes.h"

namespace kestra::windows::test {
namespace {

TEST_F(PanelTest, LoadSendsNothingAndLeavesTheStartTexts)
{
    pause(50);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("Text1"), "ADD");
    EXPECT_EQ(text("Text3"), "DAT");
    EXPECT_EQ(text("Text2"), "DRIVE STATUS");
}

TEST_F(PanelTest, TurnOnSwitchesOnRefreshesAndWritesTheAcceleration)
{
    click("Command1");
    EXPECT_EQ(sent(), (Bytes{206, TurnOnCode, 2, 16, 27, 212, 15, 20}));
    EXPECT_EQ(simulator->registerValue(20), 15);
    EXPECT_EQ(text("Text2"), "Drive OK & ON");
    EXPECT_TRUE(text("Text4").endsWith("  [mA]")) << text("Text4").toStdString();
    EXPECT_EQ(panel->slider("Slider1")->Value(), 15);
    EXPECT_EQ(violations(trace()), "");
}

TEST_F(PanelTest, RefreshAgainstASilentDriveShowsWhatMinusOneMeans)
{
    simulator->setSilent(true);
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{2, 16, 27}));
    EXPECT_EQ(text("Text2"), "SHORT CIRCUIT FAULT");
    EXPECT_EQ(text("Text4"), "4473  [mA]");
    EXPECT_EQ(text("Text5"), "0");
    EXPECT_EQ(violations(trace()), "");
}

TEST_F(PanelTest, RefreshShowsTheDrivesReadings)
{
    simulator->setHeatsinkRaw(144);
    click("Command2");
    EXPECT_EQ(text("Text2"), "Drive OK & OFF");
    EXPECT_EQ(text("Text5"), "84");
}

TEST_F(PanelTest, WriteByNumberRoundsBothNumbersAndReadsTheRegisterBack)
{
    panel->textBox("Text1")->setText("2.5");
    panel->textBox("Text3")->setText("7");
    click("Command5");
    EXPECT_EQ(sent(), (Bytes{194, 7, 2}));
    EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(2)));
    EXPECT_EQ(violations(trace()), "");
}

TEST_F(PanelTest, WriteByNumberShowsWhatTheDriveHoldsAfterTheWrite)
{
    panel->textBox("Text1")->setText("40");
    panel->textBox("Text3")->setText("123");
    click("Command5");
    EXPECT_EQ(sent(), (Bytes{192 + 40, 123, 40}));
    EXPECT_EQ(simulator->registerValue(40), 123);
    EXPECT_EQ(text("Text3"), "123");
}

TEST_F(PanelTest, WriteByNumberOnTheStartTextsWritesZeroToRegisterZero)
{
    click("Command5");
    EXPECT_EQ(sent(), (Bytes{192, 0, 0}));
}

TEST_F(PanelTest, ReadByNumberWithoutAnAnswerShowsMinusOne)
{
    simulator->setSilent(true);
    panel->textBox("Text1")->setText("20");
    click("Command4");
    EXPECT_EQ(sent(), (Bytes{20}));
    EXPECT_EQ(text("Text3"), "-1");
}

// RD and WR with typed numbers at and beyond what a register exchange carries.
struct TypedCase {
    const char* address;
    const char* data;
    Bytes rdBytes;       // what RD sends
    Bytes wrBytes;       // what WR sends
    const char* refusal; // the data box's text when refused, else nullptr
};

const TypedCase TypedCases[] = {
    {"63", "255", {63}, {255, 255, 63}, nullptr},
    {"64", "1", {}, {}, "ADD 0-63"},
    {"-1", "1", {}, {}, "ADD 0-63"},
    {"1e9", "1", {}, {}, "ADD 0-63"},
    {"63.5", "1", {}, {}, "ADD 0-63"}, // a tie rounds to the even 64
    {"", "9", {0}, {192, 9, 0}, nullptr}, // no number is 0
    {"40", "256", {40}, {}, "DAT 0-255"},
    {"40", "-1", {40}, {}, "DAT 0-255"},
    {"40", "32768", {40}, {}, "DAT 0-255"}, // beyond any Integer
    {"40", "0", {40}, {232, 0, 40}, nullptr},
};

class TypedNumbers : public PanelTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNumbers, WriteSendsAWholeWriteOrNothing)
{
    const TypedCase& c = GetParam();
    panel->textBox("Text1")->setText(c.address);
    panel->textBox("Text3")->setText(c.data);
    click("Command5");
    EXPECT_EQ(sent(), c.wrBytes);
    if (c.refusal) {
        EXPECT_EQ(text("Text3"), c.refusal);
        EXPECT_FALSE(panel->textBox("Text3")->toolTip().isEmpty());
    } else {
        EXPECT_NE(text("Text3").left(3), "ADD");
        EXPECT_TRUE(panel->textBox("Text3")->toolTip().isEmpty());
    }
    EXPECT_EQ(violations(trace()), "");
}

TEST_P(TypedNumbers, ReadSendsTheAddressOrNothing)
{
    const TypedCase& c = GetParam();
    panel->textBox("Text1")->setText(c.address);
    panel->textBox("Text3")->setText(c.data);
    click("Command4");
    EXPECT_EQ(sent(), c.rdBytes);
    if (c.rdBytes.empty())
        EXPECT_EQ(text("Text3"), "ADD 0-63");
    else
        EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(c.rdBytes[0])));
}

INSTANTIATE_TEST_SUITE_P(Panel, TypedNumbers, ::testing::ValuesIn(TypedCases));

TEST_F(PanelTest, AGoodReadAfterARefusalDropsTheRefusalsTooltip)
{
    panel->textBox("Text1")->setText("64");
    click("Command4");
    ASSERT_FALSE(panel->textBox("Text3")->toolTip().isEmpty());
    panel->textBox("Text1")->setText("20");
    click("Command4");
    EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(20)));
    EXPECT_TRUE(panel->textBox("Text3")->toolTip().isEmpty());
}

} // namespace
} // namespace kestra::windows::test
