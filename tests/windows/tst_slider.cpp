// The slider raises Click only when the operator has finished moving the thumb.
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QStyle>
#include <QStyleOptionSlider>
#include <QtTest>

#include <memory>
#include <vector>

using namespace kestra::windows;

namespace {

// Records the slider's position each time Click is raised, so a test sees both how many
// Clicks came and what the handler would have read.
class ClickRecorder {
public:
    // The connection lasts as long as the slider, not the recorder, so no Click may come once the
    // recorder is gone. Each test keeps its recorder to the end, and cleanup destroys the slider
    // after that.
    explicit ClickRecorder(Slider* slider) : slider_(slider)
    {
        QObject::connect(slider, &Slider::Click, [this] { positions.push_back(slider_->Value()); });
    }
    // One entry for each Click, in order; empty means that none was raised.
    std::vector<int> positions;

private:
    // Not owned: the slider belongs to the panel.
    Slider* slider_;
};

// Delivers the event at once and straight to the widget, whatever has the focus, and lets the
// caller mark it as an auto-repeat, as for a key held down.
void sendKey(QWidget* to, QEvent::Type type, Qt::Key key, bool autoRepeat)
{
    QKeyEvent event(type, key, Qt::NoModifier, QString(), autoRepeat);
    QApplication::sendEvent(to, &event);
}

} // namespace

// Qt Test runs init and cleanup around every test function and every data row, so each starts with
// a new panel and its sliders at the table's positions. The expected numbers below count on that.
class SliderClicks : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void settingValueRaisesNoClick();
    void positionOutsideRangeRestsAtNearestEnd();
    void clickOnTrackMovesOnePage_data();
    void clickOnTrackMovesOnePage();
    void clickRightOfThumbMovesUp();
    void dragRaisesOneClickOnRelease();
    void keyRaisesClickOnRelease_data();
    void keyRaisesClickOnRelease();
    void autoRepeatRaisesNoClick();
    void otherButtonsAndWheelDoNothing();

private:
    std::unique_ptr<DefinedWindow> panel_;
};

void SliderClicks::init()
{
    panel_ = std::make_unique<DefinedWindow>(PanelDefinition());
    panel_->show();
    // A failure here skips the test itself, so no mouse position is worked out on a window that is
    // not up.
    QVERIFY(QTest::qWaitForWindowExposed(panel_.get()));
}

void SliderClicks::cleanup() { panel_.reset(); }

// The slider starts at 2000, so both calls really move the thumb. Events are processed before the
// last checks, so that a Click put in the queue would be seen too.
void SliderClicks::settingValueRaisesNoClick()
{
    Slider* s = panel_->slider("Slider7");
    ClickRecorder clicks(s);
    s->setValue(1200);
    QCOMPARE(s->Value(), 1200);
    s->setValue(0);
    QCoreApplication::processEvents();
    QCOMPARE(s->Value(), 0);
    QVERIFY(clicks.positions.empty());
}

// With a range of 0 to 100, -1 comes to rest at 0 and 300 at 100 instead of being refused.
void SliderClicks::positionOutsideRangeRestsAtNearestEnd()
{
    Slider* s = panel_->slider("Slider6");
    s->setValue(-1);
    QCOMPARE(s->Value(), 0);
    s->setValue(300);
    QCOMPARE(s->Value(), 100);
}

// The page differs by slider: 50 for the first row, 2000 to 1950, and 1 for the second, 3 to 2.
void SliderClicks::clickOnTrackMovesOnePage_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    // Both start at their right end, so a click near the left end is beside the thumb.
    QTest::newRow("I2T level") << "Slider7" << 2000 << 1950;
    QTest::newRow("motor voltage") << "Slider5" << 3 << 2;
}

void SliderClicks::clickOnTrackMovesOnePage()
{
    QFETCH(QString, slider);
    QFETCH(int, before);
    QFETCH(int, after);
    Slider* s = panel_->slider(slider.toLatin1().constData());
    // Checks the starting position first, so a changed table fails here and not as a wrong page
    // step.
    QCOMPARE(s->Value(), before);
    ClickRecorder clicks(s);
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(4, s->height() / 2));
    QCOMPARE(s->Value(), after);
    // Comparing the whole list checks two things at once: a single Click came, and the slider
    // already stood at its new position when it did.
    QCOMPARE(clicks.positions, std::vector<int>{after});
}

// The other direction of the page step: from 85 a page of 5 gives 90.
void SliderClicks::clickRightOfThumbMovesUp()
{
    Slider* s = panel_->slider("Slider6"); // 85 of 0 to 100: the thumb is right of centre
    ClickRecorder clicks(s);
    QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->width() - 3, s->height() / 2));
    QCOMPARE(s->Value(), 90);
    QCOMPARE(clicks.positions, std::vector<int>{90});
}

void SliderClicks::dragRaisesOneClickOnRelease()
{
    Slider* s = panel_->slider("Slider2"); // at 1, near the left end
    ClickRecorder clicks(s);
    // The option has to describe the slider as it stands, because the style works out the thumb's
    // rectangle from it. initFrom fills in only what all widgets share, so range, position and
    // ticks are set by hand.
    QStyleOptionSlider option;
    option.initFrom(s);
    option.orientation = s->orientation();
    option.minimum = s->minimum();
    option.maximum = s->maximum();
    option.sliderPosition = s->sliderPosition();
    option.sliderValue = s->value();
    option.tickPosition = s->tickPosition();
    option.tickInterval = s->tickInterval();
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    const QPoint thumb = s->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, s).center();

    // The press must land on the thumb: beside it, it would be a page step and no drag.
    QTest::mousePress(s, Qt::LeftButton, Qt::NoModifier, thumb);
    // A move event names no button of its own; the left button is given as held, which makes it a
    // drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(s->width() / 2, thumb.y()),
                     s->mapToGlobal(QPointF(s->width() / 2, thumb.y())), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(s, &move);
    QVERIFY(clicks.positions.empty()); // still held
    const int dragged = s->Value();
    // The middle of a 0 to 100 slider is about 50; the margin allows for the thumb's width and the
    // style's groove.
    QVERIFY(dragged > 30 && dragged < 70);
    // Released where the move ended, so the position in the Click must be the one read while
    // dragging.
    QTest::mouseRelease(s, Qt::LeftButton, Qt::NoModifier, QPoint(s->width() / 2, thumb.y()));
    QCOMPARE(clicks.positions, std::vector<int>{dragged});
}

// Slider2 starts at 1 and Slider6 at 85, so the arrows give 2 and 84 and page up gives 90. Home
// and end go to the ends of the range.
void SliderClicks::keyRaisesClickOnRelease_data()
{
    QTest::addColumn<QString>("slider");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("after");
    QTest::newRow("right arrow") << "Slider2" << int(Qt::Key_Right) << 2;
    QTest::newRow("left arrow") << "Slider6" << int(Qt::Key_Left) << 84;
    QTest::newRow("page up") << "Slider6" << int(Qt::Key_PageUp) << 90;
    QTest::newRow("home") << "Slider7" << int(Qt::Key_Home) << 0;
    QTest::newRow("end") << "Slider2" << int(Qt::Key_End) << 100;
}

void SliderClicks::keyRaisesClickOnRelease()
{
    QFETCH(QString, slider);
    QFETCH(int, key);
    QFETCH(int, after);
    Slider* s = panel_->slider(slider.toLatin1().constData());
    ClickRecorder clicks(s);
    sendKey(s, QEvent::KeyPress, Qt::Key(key), false);
    // The thumb moves on the press already; only the Click waits for the release.
    QCOMPARE(s->Value(), after);
    QVERIFY(clicks.positions.empty()); // the key is still down
    sendKey(s, QEvent::KeyRelease, Qt::Key(key), false);
    QCOMPARE(clicks.positions, std::vector<int>{after});
}

// A held key sends releases too, marked as auto-repeat, and these must not count as letting go.
// One press and three repeats take the slider from 1 to 5, and the one real release then raises a
// single Click at 5.
void SliderClicks::autoRepeatRaisesNoClick()
{
    Slider* s = panel_->slider("Slider2"); // at 1
    ClickRecorder clicks(s);
    sendKey(s, QEvent::KeyPress, Qt::Key_Right, false);
    for (int i = 0; i < 3; ++i) {
        sendKey(s, QEvent::KeyRelease, Qt::Key_Right, true);
        sendKey(s, QEvent::KeyPress, Qt::Key_Right, true);
    }
    QCOMPARE(s->Value(), 5);
    QVERIFY(clicks.positions.empty());
    sendKey(s, QEvent::KeyRelease, Qt::Key_Right, false);
    QCOMPARE(clicks.positions, std::vector<int>{5});
}

// The clicks land where a left click moves this same slider from 2000 to 1950, so it is the button
// that makes the difference and not the place.
void SliderClicks::otherButtonsAndWheelDoNothing()
{
    Slider* s = panel_->slider("Slider7");
    ClickRecorder clicks(s);
    QTest::mouseClick(s, Qt::MiddleButton, Qt::NoModifier, QPoint(4, s->height() / 2));
    QTest::mouseClick(s, Qt::RightButton, Qt::NoModifier, QPoint(4, s->height() / 2));
    // One notch of the wheel towards the user, which a plain QSlider would answer by moving.
    QWheelEvent wheel(QPointF(10, 10), s->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s, &wheel);
    QCOMPARE(s->Value(), 2000);
    QVERIFY(clicks.positions.empty());
}

// Supplies a main with a QApplication, which the panel's widgets need.
QTEST_MAIN(SliderClicks)
#include "tst_slider.moc"
