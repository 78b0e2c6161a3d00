// Each panel action against the drive simulator: the bytes it puts on the
// line and what the boxes and sliders show afterwards.
#include "panel_fixture.h"

#include "drive/drive_codes.h"

namespace kestra::windows::test {
namespace {

TEST_F(VirtualPanelTest, LoadSendsNothingAndLeavesTheStartTexts)
{
    pause(50);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("Text1"), "ADD");
    EXPECT_EQ(text("Text3"), "DAT");
    EXPECT_EQ(text("Text2"), "DRIVE STATUS");
}

TEST_F(VirtualPanelTest, TurnOnSwitchesOnRefreshesAndWritesTheAcceleration)
{
    click("Command1");
    EXPECT_EQ(sent(), (Bytes{206, TurnOnCode, 2, 16, 27, 212, 15, 20}));
    EXPECT_EQ(simulator->registerValue(20), 15);
    EXPECT_EQ(text("Text2"), "Drive OK & ON");
    EXPECT_TRUE(text("Text4").endsWith("  [mA]")) << text("Text4").toStdString();
    EXPECT_EQ(panel->slider("Slider1")->Value(), 15);
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, RefreshAgainstASilentDriveSaysThatNoAnswerCame)
{
    simulator->setSilent(true);
    click("Command2");
    EXPECT_EQ(sent(), (Bytes{2, 16, 27}));
    // Not the short circuit, 4473 mA and 0 that converting -1 would give.
    for (const char* box : {"Text2", "Text4", "Text5"}) {
        EXPECT_EQ(text(box), "NO ANSWER") << box;
        EXPECT_FALSE(panel->textBox(box)->toolTip().isEmpty()) << box;
    }
    // The drive answers again: the boxes show its readings, unexplained.
    // (Until the reads given up on are twice the line's horizon old, a
    // drive's byte could be a late answer to one of them, and reads nothing.)
    simulator->setSilent(false);
    pause(600);
    click("Command2");
    EXPECT_EQ(text("Text2"), "Drive OK & OFF");
    EXPECT_TRUE(text("Text4").endsWith("  [mA]"));
    for (const char* box : {"Text2", "Text4", "Text5"})
        EXPECT_TRUE(panel->textBox(box)->toolTip().isEmpty()) << box;
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, RefreshShowsTheDrivesReadings)
{
    simulator->setHeatsinkRaw(144);
    click("Command2");
    EXPECT_EQ(text("Text2"), "Drive OK & OFF");
    EXPECT_EQ(text("Text5"), "84");
}

TEST_F(VirtualPanelTest, WriteByNumberRoundsBothNumbersAndReadsTheRegisterBack)
{
    panel->textBox("Text1")->setText("2.5");
    panel->textBox("Text3")->setText("7");
    click("Command5");
    EXPECT_EQ(sent(), (Bytes{194, 7, 2}));
    EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(2)));
    EXPECT_EQ(violations(), "");
}

TEST_F(VirtualPanelTest, WriteByNumberShowsWhatTheDriveHoldsAfterTheWrite)
{
    panel->textBox("Text1")->setText("40");
    panel->textBox("Text3")->setText("123");
    click("Command5");
    EXPECT_EQ(sent(), (Bytes{192 + 40, 123, 40}));
    EXPECT_EQ(simulator->registerValue(40), 123);
    EXPECT_EQ(text("Text3"), "123");
}

TEST_F(VirtualPanelTest, WriteByNumberOnTheStartTextsSendsNothing)
{
    // "DAT" is no number: the 0 it would give was never typed.
    click("Command5");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("Text3"), "DAT");
}

TEST_F(VirtualPanelTest, ReadByNumberWithoutAnAnswerShowsMinusOne)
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
    const char* refusal; // the refusal note's text when WR is refused, else nullptr
    const char* refused; // the box WR's refusal marks (RD's too, when RD sends nothing)
};

const TypedCase TypedCases[] = {
    {"63", "255", {63}, {255, 255, 63}, nullptr, nullptr},
    {"64", "1", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"-1", "1", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"1e9", "1", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"63.5", "1", {}, {}, "NOT SENT: ADD 0-63", "Text1"}, // a tie rounds to the even 64
    // An address text without a number is no register, in RD as in WR.
    {"", "9", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"abc", "9", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"nan", "9", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"0x18", "9", {}, {}, "NOT SENT: ADD 0-63", "Text1"},
    {"\uff12\uff14", "9", {}, {}, "NOT SENT: ADD 0-63", "Text1"}, // full-width digits
    {"0", "9", {0}, {192, 9, 0}, nullptr, nullptr},
    {"40", "256", {40}, {}, "NOT SENT: DAT 0-255", "Text3"},
    {"40", "-1", {40}, {}, "NOT SENT: DAT 0-255", "Text3"},
    {"40", "32768", {40}, {}, "NOT SENT: DAT 0-255", "Text3"}, // beyond any Integer
    {"40", "0", {40}, {232, 0, 40}, nullptr, nullptr},
    {"40", "", {40}, {}, "NOT SENT: NO NUMBER", "Text3"},
    {"40", "abc", {40}, {}, "NOT SENT: NO NUMBER", "Text3"},
    {"40", "0x18", {40}, {}, "NOT SENT: NO NUMBER", "Text3"},
    {"40", "\u00fc\u20ac", {40}, {}, "NOT SENT: NO NUMBER", "Text3"},
};

class TypedNumbers : public VirtualPanelTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(TypedNumbers, WriteSendsAWholeWriteOrNothing)
{
    const TypedCase& c = GetParam();
    panel->textBox("Text1")->setText(c.address);
    panel->textBox("Text3")->setText(c.data);
    click("Command5");
    EXPECT_EQ(sent(), c.wrBytes);
    QLabel* note = panel->findChild<QLabel*>("RefusalNote");
    if (c.refusal) {
        // The typed texts stay as typed; the note and the refused box say why.
        EXPECT_EQ(text("Text1"), QString::fromUtf8(c.address));
        EXPECT_EQ(text("Text3"), QString::fromUtf8(c.data));
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(note->isVisibleTo(panel.get()));
        EXPECT_EQ(note->text(), c.refusal);
        EXPECT_FALSE(panel->textBox(c.refused)->toolTip().isEmpty());
    } else {
        EXPECT_TRUE(note == nullptr || !note->isVisibleTo(panel.get()));
        EXPECT_TRUE(panel->textBox("Text1")->toolTip().isEmpty());
        EXPECT_TRUE(panel->textBox("Text3")->toolTip().isEmpty());
    }
    EXPECT_EQ(violations(), "");
}

TEST_P(TypedNumbers, ReadSendsTheAddressOrNothing)
{
    const TypedCase& c = GetParam();
    panel->textBox("Text1")->setText(c.address);
    panel->textBox("Text3")->setText(c.data);
    click("Command4");
    EXPECT_EQ(sent(), c.rdBytes);
    if (c.rdBytes.empty()) {
        EXPECT_EQ(text("Text3"), QString::fromUtf8(c.data)) << "the data box keeps what was typed";
        QLabel* note = panel->findChild<QLabel*>("RefusalNote");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(), "NOT SENT: ADD 0-63");
    } else
        EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(c.rdBytes[0])));
}

INSTANTIATE_TEST_SUITE_P(Panel, TypedNumbers, ::testing::ValuesIn(TypedCases));

TEST_F(VirtualPanelTest, AGoodReadAfterARefusalDropsTheRefusalsTooltip)
{
    panel->textBox("Text1")->setText("64");
    click("Command4");
    ASSERT_FALSE(panel->textBox("Text1")->toolTip().isEmpty());
    panel->textBox("Text1")->setText("20");
    click("Command4");
    EXPECT_EQ(text("Text3"), QString::number(simulator->registerValue(20)));
    EXPECT_TRUE(panel->textBox("Text1")->toolTip().isEmpty());
    EXPECT_TRUE(panel->textBox("Text3")->toolTip().isEmpty());
    EXPECT_FALSE(panel->findChild<QLabel*>("RefusalNote")->isVisibleTo(panel.get()));
}

} // namespace
} // namespace kestra::windows::test
