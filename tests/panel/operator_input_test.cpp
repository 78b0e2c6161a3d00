// What the operator types and clicks: refusals that keep the typed texts,
// bursts of clicks that cost the line one action per control, EXIT ahead of
// everything, clicks during a reset's pause, and boxes when no answer came.
#include "panel_fixture.h"

#include "drive/drive_codes.h"
#include "drive/readings_shown.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>

namespace kestra::windows::test {
namespace {

// Whether the box, as drawn, shows text in red.
bool drawnInRed(QWidget* box)
{
    const QImage image = box->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.red() > 180 && c.green() < 90 && c.blue() < 90)
                return true;
        }
    return false;
}

bool fits(const QWidget* widget, const QString& text)
{
    return QFontMetrics(widget->font()).horizontalAdvance(text) <= widget->contentsRect().width();
}

struct Refused {
    const char* address;
    const char* data;
    const char* correctAddress; // what the operator then types, in place of the refused text
    const char* correctData;
    Bytes corrected; // what the corrected WR sends
};

const Refused RefusedWrites[] = {
    {"64", "12", "20", nullptr, {212, 12, 20}},         {"22", "300", nullptr, "1", {214, 1, 22}},
    {"22", "abc", nullptr, "0", {214, 0, 22}},          {"22", "", nullptr, "1", {214, 1, 22}},
    {"22", "\u00fc\u20ac", nullptr, "1", {214, 1, 22}},
};

class RefusedWrite : public VirtualPanelTest, public ::testing::WithParamInterface<Refused> {};

TEST_P(RefusedWrite, KeepsTheTypedTextsAndTheCorrectedWriteSendsWhatWasTyped)
{
    const Refused& c = GetParam();
    panel->textBox("Text1")->setText(QString::fromUtf8(c.address));
    panel->textBox("Text3")->setText(QString::fromUtf8(c.data));
    click("Command5");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(text("Text1"), QString::fromUtf8(c.address));
    EXPECT_EQ(text("Text3"), QString::fromUtf8(c.data));
    QLabel* note = panel->findChild<QLabel*>("RefusalNote");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisibleTo(panel.get()));
    EXPECT_TRUE(note->text().startsWith("NOT SENT")) << note->text().toStdString();
    EXPECT_TRUE(fits(note, note->text())) << note->text().toStdString() << " is clipped";
    const char* refusedBox = c.correctAddress ? "Text1" : "Text3";
    EXPECT_TRUE(drawnInRed(panel->textBox(refusedBox)));

    // Correcting the text takes the refusal's marks away.
    if (c.correctAddress)
        panel->textBox("Text1")->setText(c.correctAddress);
    if (c.correctData)
        panel->textBox("Text3")->setText(c.correctData);
    EXPECT_FALSE(note->isVisibleTo(panel.get()));
    EXPECT_TRUE(panel->textBox(refusedBox)->toolTip().isEmpty());
    EXPECT_FALSE(drawnInRed(panel->textBox(refusedBox)));
    click("Command5");
    EXPECT_EQ(sent(), c.corrected);
    EXPECT_EQ(violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Panel, RefusedWrite, ::testing::ValuesIn(RefusedWrites));

TEST_F(VirtualPanelTest, EveryRefusalNoteFitsItsStrip)
{
    for (const auto& [address, data] : {std::pair{"64", "1"}, std::pair{"1", "256"}, std::pair{"1", "x"}}) {
        panel->textBox("Text1")->setText(address);
        panel->textBox("Text3")->setText(data);
        click("Command5");
        QLabel* note = panel->findChild<QLabel*>("RefusalNote");
        ASSERT_NE(note, nullptr);
        EXPECT_TRUE(fits(note, note->text())) << note->text().toStdString();
        // It stands clear of every other control on the panel, with a gap, so it never
        // reads as one with a label beside it ("5 kHz").
        const QRect withGap = note->geometry().adjusted(-4, 0, 4, 0);
        for (QWidget* other : panel->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != note && other->isVisibleTo(panel.get()) && !other->inherits("QMessageBox")) {
                EXPECT_FALSE(other->geometry().intersects(withGap)) << other->objectName().toStdString();
            }
        }
    }
}

TEST_F(VirtualPanelTest, ARefusalStaysMarkedThroughOtherActions)
{
    panel->textBox("Text1")->setText("20");
    panel->textBox("Text3")->setText("abc");
    click("Command5");
    click("Command6"); // RESET MICRO changes the panel's colours twice
    click("Command2");
    EXPECT_TRUE(drawnInRed(panel->textBox("Text3")));
    EXPECT_TRUE(panel->findChild<QLabel*>("RefusalNote")->isVisibleTo(panel.get()));
    EXPECT_FALSE(panel->textBox("Text3")->toolTip().isEmpty());
}

TEST_F(VirtualPanelTest, NoAnswerFitsTheStatusCurrentAndTemperatureBoxes)
{
    for (const char* box : {"Text2", "Text4", "Text5"})
        EXPECT_TRUE(fits(panel->textBox(box), NoAnswerText)) << box;
}

TEST_F(VirtualPanelTest, ReadByNumberOfASilentDriveStillShowsTheRawMinusOne)
{
    simulator->setSilent(true);
    panel->textBox("Text1")->setText("2");
    click("Command4");
    EXPECT_EQ(text("Text3"), "-1");
}

// A burst of clicks on one control while an exchange is in flight.
struct Burst {
    const char* control;
    bool slider;
    int clicks;
};

class ClickBurst : public VirtualPanelTest, public ::testing::WithParamInterface<Burst> {};

TEST_P(ClickBurst, CostsTheLineOneActionAndTheLatestStateGoesOut)
{
    const Burst& b = GetParam();
    int started = 0;
    QObject::connect(panel.get(), &PanelWindow::actionStarted, panel.get(),
                     [&](const QString& c) { started += c == b.control; });
    at(5, [&] {
        for (int i = 0; i < b.clicks; ++i) {
            if (b.slider)
                clickSlider(b.control, 2 + i % 10); // the last click leaves the thumb at 2 + (clicks - 1) % 10
            else
                click(b.control);
        }
    });
    const std::int64_t start = nowMs();
    click("Command2"); // in flight when the burst comes
    ASSERT_TRUE(settle());
    // The burst's one action runs at the refresh's next exchange.
    const bool refresh = std::string(b.control) == "Command2";
    EXPECT_EQ(started, refresh ? 2 : 1) << "one action waited for the whole burst";
    EXPECT_LT(nowMs() - start, 1000) << "the drive's time the burst took";
    if (b.slider) {
        EXPECT_EQ(sent(), (Bytes{2, 212, static_cast<std::uint8_t>(2 + (b.clicks - 1) % 10), 20, 16, 27}));
    } else {
        EXPECT_EQ(sent(), (Bytes{2, 2, 16, 27, 16, 27}));
    }
    EXPECT_EQ(violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Panel, ClickBurst,
                         ::testing::Values(Burst{"Command2", false, 100}, Burst{"Slider1", true, 2000},
                                           Burst{"Slider1", true, 7}));

TEST_F(VirtualPanelTest, HeldActionsOfDifferentControlsKeepTheirOrder)
{
    at(5, [this] {
        clickSlider("Slider5", 1);
        panel->textBox("Text1")->setText("24");
        click("Command4");
        clickSlider("Slider5", 2); // already waiting: its action sends the 2
    });
    click("Command2");
    ASSERT_TRUE(settle());
    // The slider's action first, then RD, both before the refresh's next read.
    EXPECT_EQ(sent(), (Bytes{2, 192 + 24, 2, 24, 24, 16, 27}));
}

class ExitAhead : public VirtualPanelTest {};

TEST_F(ExitAhead, AfterABurstOfSliderClicksEndsAtOnceWithTheResetOrderLast)
{
    at(5, [this] {
        for (int i = 0; i < 200; ++i) {
            clickSlider("Slider1", 2 + i % 13);
            click("Command2");
        }
        click("Command3");
    });
    const std::int64_t start = nowMs();
    clickSlider("Slider7", 1000);
    ASSERT_TRUE(settle([this] { return endProgramCalls == 1; }));
    EXPECT_LT(nowMs() - start, 2000) << "the drive's time until EXIT ended the program";
    pause(200);
    const Bytes bytes = sent();
    ASSERT_GE(bytes.size(), 2u);
    EXPECT_EQ(bytes[bytes.size() - 2], 207);
    EXPECT_EQ(bytes.back(), ResetCode);
    EXPECT_LE(bytes.size(), 2u + 3u) << "EXIT waited only for the exchange in flight";
    EXPECT_EQ(violations(), "");
}

TEST_F(ExitAhead, TheCloseBoxToo)
{
    at(5, [this] {
        for (int i = 0; i < 50; ++i)
            click("Command2");
        panel->close();
    });
    click("Command1");
    ASSERT_TRUE(settle([this] { return endProgramCalls == 1; }));
    const Bytes bytes = sent();
    EXPECT_EQ(bytes, (Bytes{206, TurnOnCode, 207, ResetCode}));
}

TEST_F(VirtualPanelTest, TurnOnClickedDuringTheResetReachesTheRestartedDrive)
{
    at(300, [this] { click("Command1"); });
    click("Command6");
    ASSERT_TRUE(settle());
    const Bytes bytes = sent();
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 4), (Bytes{207, ResetCode, 206, TurnOnCode}));
    const auto t = trace();
    EXPECT_GE(programByteTime(t, 2) - programByteTime(t, 1), (20 + 1200) * 1000) << "TURN ON after the reset's pause";
    EXPECT_EQ(text("Text2"), "Drive OK & ON");
    EXPECT_EQ(simulator->registerValue(2) & 8, 8) << "the drive is on";
    EXPECT_EQ(violations(), "");
}

} // namespace
} // namespace kestra::windows::test
