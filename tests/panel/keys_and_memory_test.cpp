// Enter in the address and data boxes, and the port remembered between runs.
#include "panel_fixture.h"
#include "windows/last_port.h"

#include <QApplication>

namespace kestra::windows::test {
namespace {

// Enter in ADD runs RD, Enter in DAT runs WR, with what the boxes hold.
struct EnterCase {
    const char* box;
    const char* address;
    const char* data;
    Bytes sent;
};

const EnterCase EnterCases[] = {
    {"Text1", "24", "7", {24}},
    {"Text3", "24", "2", {192 + 24, 2, 24}},
    {"Text1", "abc", "7", {}}, // refused as RD refuses it
    {"Text3", "24", "", {}},   // refused as WR refuses it
};

class EnterInABox : public VirtualPanelTest, public ::testing::WithParamInterface<EnterCase> {};

TEST_P(EnterInABox, RunsItsButton)
{
    const EnterCase& c = GetParam();
    panel->textBox("Text1")->setText(c.address);
    panel->textBox("Text3")->setText(c.data);
    QTest::keyClick(panel->textBox(c.box), Qt::Key_Return);
    EXPECT_EQ(sent(), c.sent);
    EXPECT_EQ(violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Panel, EnterInABox, ::testing::ValuesIn(EnterCases));

// The port chosen last has the focus when the port selection window opens again.
TEST(LastPort, TheButtonOfThePortUsedLastHasTheFocus)
{
    struct Case {
        int kept;
        const char* focused; // nullptr: neither port button is singled out
    };
    for (const Case c : {Case{1, "Command1"}, Case{2, "Command2"}, Case{7, nullptr}}) {
        rememberPort(c.kept);
        EXPECT_EQ(lastPort(), c.focused ? c.kept : 0);
        BaudWindow baud;
        baud.show();
        QApplication::setActiveWindow(&baud);
        QTest::qWait(20);
        if (c.focused)
            EXPECT_EQ(baud.focusWidget(), baud.button(c.focused)) << c.kept;
        else
            EXPECT_TRUE(baud.focusWidget() == nullptr || baud.focusWidget() == baud.button("Command1"))
                << "kept " << c.kept;
    }
}

// A port that opened is kept; one refused is not.
TEST(LastPort, OnlyAPortThatOpenedIsKept)
{
    rememberPort(1);
    BaudWindow baud;
    QString refusal = "refused";
    QObject::connect(&baud, &BaudWindow::portChosen, [&](int) {
        if (refusal.isEmpty())
            baud.portOpened();
        else
            baud.refusePort(refusal);
    });
    baud.chooseComPort(2);
    EXPECT_EQ(lastPort(), 1);
    refusal.clear();
    baud.chooseComPort(2);
    EXPECT_EQ(lastPort(), 2);
}

} // namespace
} // namespace kestra::windows::test
