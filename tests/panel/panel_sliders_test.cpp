// The seven parameter sliders: the value each writes for a position, and
// where its thumb rests after the drive's answer.
#include "panel_fixture.h"

#include <QSignalSpy>
#include <QStyle>

#include <cstdlib>

namespace kestra::windows::test {
namespace {

struct SliderCase {
    const char* slider;
    int position;   // where the operator lets go
    int address;    // register written and read back
    int written;    // value byte of the write
    int shownAfter; // thumb after the read-back
};

const SliderCase SliderCases[] = {
    {"Slider1", 7, 20, 7, 7},        {"Slider2", 4, 11, 0, 0},         {"Slider2", 5, 11, 10, 10},
    {"Slider2", 9, 11, 10, 10},      {"Slider2", 50, 11, 50, 50},      {"Slider3", 7500, 25, 1, 5000},
    {"Slider3", 7600, 25, 0, 10000}, {"Slider4", 8000, 22, 1, 10000},  {"Slider4", 7500, 22, 0, 5000},
    {"Slider5", 2, 24, 2, 2},        {"Slider6", 10, 29, 110, 9}, // 110 is a tie, rounded to even
    {"Slider6", 85, 29, 144, 84},    {"Slider7", 2000, 31, 141, 2000}, {"Slider7", 0, 31, 44, 0},
    {"Slider7", 1000, 31, 92, 989}, // both directions truncate
};

class SliderActions : public VirtualPanelTest, public ::testing::WithParamInterface<SliderCase> {};

TEST_P(SliderActions, WriteThenReadBackMovesTheThumbToWhatTheDriveHolds)
{
    const SliderCase& c = GetParam();
    clickSlider(c.slider, c.position);
    EXPECT_EQ(sent(), (Bytes{static_cast<std::uint8_t>(192 + c.address), static_cast<std::uint8_t>(c.written),
                             static_cast<std::uint8_t>(c.address)}));
    EXPECT_EQ(simulator->registerValue(c.address), c.written);
    EXPECT_EQ(panel->slider(c.slider)->Value(), c.shownAfter);
    EXPECT_EQ(text("Text2"), "DRIVE STATUS");
    EXPECT_EQ(violations(), "");
}

INSTANTIATE_TEST_SUITE_P(Panel, SliderActions, ::testing::ValuesIn(SliderCases));

// The output frequency thumb jumps to the snapped value before anything is
// sent; a look from inside the write's first wait sees it there already.
TEST_F(VirtualPanelTest, OutputFrequencyShowsTheSnappedValueDuringTheWrite)
{
    struct Case {
        int position;
        int snapped;
    };
    for (const Case c : {Case{4, 0}, Case{5, 10}, Case{9, 10}, Case{50, 50}}) {
        simulator->clearTrace();
        Slider* slider = panel->slider("Slider2");
        slider->setValue(c.position);
        int seenInWait = -100;
        std::size_t bytesBeforeWait = 99;
        bool inExchange = false;
        at(0, [&] {
            seenInWait = slider->Value();
            inExchange = panel->line().exchangeInFlight();
            bytesBeforeWait = sent().size();
        });
        emit slider->Click();
        EXPECT_TRUE(inExchange) << c.position;
        EXPECT_LE(bytesBeforeWait, 1u) << c.position; // at most the command byte
        EXPECT_EQ(seenInWait, c.snapped) << c.position;
        EXPECT_EQ(simulator->registerValue(11), c.snapped) << c.position;
        EXPECT_EQ(slider->Value(), c.snapped) << c.position;
    }
}

TEST_F(VirtualPanelTest, OutputFrequencyKeepsTheValueSentWhenTheReadBackFails)
{
    Slider* slider = panel->slider("Slider2");
    QSignalSpy moves(slider, &QSlider::valueChanged);
    simulator->setSilent(true);
    clickSlider("Slider2", 9);
    // 9 from the operator, 10 snapped and sent; the silent drive's -1 moves it no more.
    ASSERT_EQ(moves.count(), 2);
    EXPECT_EQ(moves.at(1).at(0).toInt(), 10);
    EXPECT_EQ(slider->Value(), 10);
    EXPECT_TRUE(slider->readBackFailed());
}

// A read-back the drive did not give leaves the thumb where the operator put it (as sent),
// marked on the slider itself; the status box keeps the drive's status. The next click on
// the track moves on from there, not from an end of the range the drive never held.
struct FailedReadBack {
    const char* slider;
    int position;    // where the operator lets go while the drive is silent
    int restsAt;     // where the thumb stays: the position sent
    int nextWritten; // the value byte of one page down from there, the drive answering again
};

const FailedReadBack FailedReadBacks[] = {
    {"Slider1", 9, 9, 4},         {"Slider2", 40, 40, 35}, {"Slider3", 5000, 5000, 1}, // 5 kHz stays 5 kHz
    {"Slider4", 8000, 8000, 1},                                                        // 7995 is still 1600 ns
    {"Slider6", 80, 80, 140},                                                          // 75 is raw 139.75, rounded
    {"Slider7", 1800, 1800, 128}, // 1750 is raw 128.875, truncated; not 46 from 0 mA
};

class SilentReadBack : public VirtualPanelTest, public ::testing::WithParamInterface<FailedReadBack> {};

TEST_P(SilentReadBack, ThumbStaysWhereItWasSentAndTheNextClickMovesFromThere)
{
    const FailedReadBack& c = GetParam();
    simulator->setSilent(true);
    clickSlider(c.slider, c.position);
    EXPECT_EQ(sent().size(), 3u);
    Slider* slider = panel->slider(c.slider);
    EXPECT_EQ(slider->Value(), c.restsAt);
    EXPECT_TRUE(slider->readBackFailed());
    EXPECT_TRUE(slider->toolTip().contains("nothing")) << slider->toolTip().toStdString();
    EXPECT_EQ(text("Text2"), "DRIVE STATUS");
    EXPECT_TRUE(panel->textBox("Text2")->toolTip().isEmpty());
    EXPECT_EQ(violations(), "");

    // A click on the track left of the thumb, the drive answering again: one page down
    // from where the thumb stood, and the good read-back clears the mark.
    // (Once the read given up on is twice the line's horizon old: until
    // then the drive's byte could be its late answer.)
    simulator->setSilent(false);
    pause(600);
    simulator->clearTrace();
    slider->triggerAction(QAbstractSlider::SliderPageStepSub);
    emit slider->Click();
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[1], c.nextWritten);
    EXPECT_FALSE(slider->readBackFailed());
    EXPECT_FALSE(slider->toolTip().contains("Read-back failed")) << slider->toolTip().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Panel, SilentReadBack, ::testing::ValuesIn(FailedReadBacks));

// The drive answers a number the slider has no place for: the thumb stays where it was
// sent and the tooltip names the answer.
TEST_F(VirtualPanelTest, ReadBackOutsideTheRangeNamesTheDrivesAnswer)
{
    Slider* slider = panel->slider("Slider1"); // 2 to 15
    // Once the write has landed, the drive's register changes under the program's
    // feet before the read-back (the read comes a 20 ms wait after the value byte).
    bool watching = true;
    time->onEveryMove([&] {
        if (watching && simulator->registerValue(20) == 9) {
            simulator->setRegister(20, 200);
            watching = false;
        }
    });
    clickSlider("Slider1", 9);
    ASSERT_FALSE(watching) << "the write never landed";
    watching = false;
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(slider->Value(), 9);
    EXPECT_TRUE(slider->readBackFailed());
    EXPECT_TRUE(slider->toolTip().contains("200")) << slider->toolTip().toStdString();
    EXPECT_EQ(text("Text2"), "DRIVE STATUS");
}

// A failed read-back on one slider leaves the others unmarked, and the status
// that REFRESH SCREEN shows stays in the status box.
TEST_F(VirtualPanelTest, FailedReadBackLeavesTheStatusAndOtherSlidersAlone)
{
    click("Command2");
    const QString status = text("Text2");
    ASSERT_NE(status, "DRIVE STATUS");
    simulator->setSilent(true);
    clickSlider("Slider4", 8000);
    EXPECT_EQ(panel->slider("Slider4")->Value(), 8000);
    EXPECT_TRUE(panel->slider("Slider4")->readBackFailed());
    EXPECT_EQ(text("Text2"), status);
    for (const char* other : {"Slider1", "Slider2", "Slider3", "Slider5", "Slider6", "Slider7"})
        EXPECT_FALSE(panel->slider(other)->readBackFailed()) << other;
}

TEST_F(VirtualPanelTest, ARealMouseClickOnTheTrackRunsTheSliderAction)
{
    Slider* slider = panel->slider("Slider5"); // 0 to 3, at 3
    slider->setValue(3);
    // A click near the left end of the track moves the thumb one page down.
    QTest::mouseClick(slider, Qt::LeftButton, {}, QPoint(3, slider->height() / 2));
    ASSERT_EQ(sent().size(), 3u);
    EXPECT_EQ(sent()[0], 192 + 24);
    EXPECT_LT(sent()[1], 3);
    EXPECT_EQ(slider->Value(), simulator->registerValue(24));
}

// The tooltip says what the thumb stands at in the drive's units, and follows it.
struct PositionWords {
    const char* slider;
    int position;
    const char* words;
};

const PositionWords Words[] = {
    {"Slider1", 7, "Ramp rate 7 (2 MIN to 15 MAX)"},
    {"Slider2", 50, "50 Hz"},
    {"Slider2", 7, "7 Hz, sent as 10 Hz"},
    {"Slider2", 3, "3 Hz, sent as 0 Hz"},
    {"Slider3", 7500, "5 kHz"},
    {"Slider3", 7501, "10 kHz"},
    {"Slider4", 7500, "800 ns"},
    {"Slider4", 7501, "1600 ns"},
    {"Slider5", 0, "110 V"},
    {"Slider5", 3, "220 V"},
    {"Slider6", 84, "Temperature limit 84"},
    {"Slider7", 1950, "1950 mA"},
};

class SliderTooltip : public VirtualPanelTest, public ::testing::WithParamInterface<PositionWords> {};

TEST_P(SliderTooltip, SaysTheValueInTheDrivesUnitsAsTheThumbMoves)
{
    const PositionWords& c = GetParam();
    Slider* slider = panel->slider(c.slider);
    // As a drag moves it: no program call, no Click.
    slider->setSliderDown(true);
    slider->setSliderPosition(c.position);
    EXPECT_EQ(slider->toolTip(), QString::fromUtf8(c.words));
    slider->setSliderDown(false);
    EXPECT_TRUE(sent().empty());
}

INSTANTIATE_TEST_SUITE_P(Panel, SliderTooltip, ::testing::ValuesIn(Words));

// A framed slider keeps its tick marks: inside the frame it is drawn as before.
TEST_F(VirtualPanelTest, AFramedSliderKeepsItsTicks)
{
    for (const char* name : {"Slider2", "Slider6", "Slider7"}) {
        Slider* slider = panel->slider(name);
        // The first picture of a widget not yet painted differs from the next; the ones after agree.
        slider->grab();
        const QImage plain = slider->grab().toImage();
        slider->markFailedReadBack("Read-back failed");
        const QImage framed = slider->grab().toImage();
        slider->clearFailedReadBack();
        ASSERT_EQ(plain.size(), framed.size());
        // The tick band: below the groove, clear of the frame's two pixels and of the
        // thumb, which is marked too.
        const int frame = 3;
        const int thumb = QStyle::sliderPositionFromValue(slider->minimum(), slider->maximum(), slider->Value(),
                                                          slider->width() - 24) +
                          12;
        int ticks = 0, differing = 0;
        for (int y = plain.height() / 2 + 4; y < plain.height() - frame; ++y)
            for (int x = frame; x < plain.width() - frame; ++x) {
                if (std::abs(x - thumb) <= 16)
                    continue;
                if (plain.pixel(x, y) != plain.pixel(frame, frame))
                    ++ticks;
                if (plain.pixel(x, y) != framed.pixel(x, y))
                    ++differing;
            }
        EXPECT_GT(ticks, 0) << name << ": no ticks drawn at all";
        EXPECT_EQ(differing, 0) << name << ": the frame changed the ticks";
    }
}

} // namespace
} // namespace kestra::windows::test
