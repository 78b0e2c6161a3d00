// Sliders cover the labels beneath them, and show a failed read-back on themselves.
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QtTest>

using namespace kestra::windows;

namespace {

// Painting goes to memory rather than the screen, with the child widgets included. A new QImage
// holds undefined pixels, but render's default flags draw the window's background first, so two
// images of the same window can be compared pixel by pixel.
QImage rendered(QWidget& window)
{
    QImage image(window.size(), QImage::Format_RGB32);
    window.render(&image);
    return image;
}

// Each unequal pixel adds one, as the comparison yields 0 or 1. QRect's bottom and right are the
// last row and column inside it, hence <=: a height of 10 from y 5 runs to 14. The rectangle must
// lie within both images.
int pixelsDiffering(const QImage& a, const QImage& b, const QRect& where)
{
    int differing = 0;
    for (int y = where.top(); y <= where.bottom(); ++y)
        for (int x = where.left(); x <= where.right(); ++x)
            differing += a.pixel(x, y) != b.pixel(x, y);
    return differing;
}

int redPixels(const QImage& image)
{
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits take in shades near pure red and leave out greys: 255,0,0 counts,
            // 160,160,160 does not.
            red += c.red() > 150 && c.green() < 60 && c.blue() < 60;
        }
    return red;
}

} // namespace

class SliderCover : public QObject {
    Q_OBJECT

private slots:
    void slidersHideTheLabelsBeneathThem();
    void sliderBackgroundIsTheWindowsOwn();
    void failedReadBackIsMarkedUntilCleared();
};

// For every label a slider overlaps, the window looks the same where they overlap
// whether the label is there or not.
void SliderCover::slidersHideTheLabelsBeneathThem()
{
    // Counts the pairs compared; without it the test would pass on windows where nothing overlaps.
    int overlaps = 0;
    for (const WindowDefinition* definition : {&PanelDefinition(), &CycleDefinition()}) {
        DefinedWindow w(*definition);
        w.show();
        for (const Slider* slider : w.findChildren<Slider*>(Qt::FindDirectChildrenOnly)) {
            for (QLabel* label : w.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
                const QRect covered = slider->geometry() & label->geometry();
                if (covered.isEmpty())
                    continue;
                ++overlaps;
                const QImage with = rendered(w);
                // Only this label changes between the two images, and it is shown again before the
                // checks so that the next pair meets a complete window.
                label->hide();
                const QImage without = rendered(w);
                label->show();
                QVERIFY2(pixelsDiffering(with, without, covered) == 0,
                         qPrintable(QString("%1 shows through %2").arg(label->text(), slider->objectName())));
                // Outside the slider the label is seen.
                QVERIFY(pixelsDiffering(with, without, label->geometry()) > 0);
            }
        }
    }
    // "0 Hz", "5 kHz", "800ns", "MIN" and their fellows.
    QVERIFY(overlaps >= 10);
}

void SliderCover::sliderBackgroundIsTheWindowsOwn()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    Slider* slider = panel.slider("Slider4");
    // A child widget that does not fill its background lets what lies beneath it show through.
    QVERIFY(slider->autoFillBackground());
    QCOMPARE(slider->palette().color(QPalette::Window), panel.palette().color(QPalette::Window));
    // A new background (RESET MICRO's) reaches the sliders too.
    panel.setBackground(SystemColour::AppWorkspace);
    QCOMPARE(slider->palette().color(QPalette::Window), systemColour(SystemColour::AppWorkspace));
}

void SliderCover::failedReadBackIsMarkedUntilCleared()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    Slider* slider = panel.slider("Slider1");
    QVERIFY(!slider->readBackFailed());
    // No red before the mark, so red counted later can only come from the mark.
    QCOMPARE(redPixels(slider->grab().toImage()), 0);

    // The pixel count expected below needs more than a hairline: on a slider of 100 by 30 a frame
    // one pixel thick has 256 pixels, under the limit of 260.
    slider->markFailedReadBack("the drive answered nothing");
    QVERIFY(slider->readBackFailed());
    QCOMPARE(slider->toolTip(), QString("the drive answered nothing"));
    // A frame round the whole slider.
    QVERIFY(redPixels(slider->grab().toImage()) > 2 * (slider->width() + slider->height()));

    // Clearing has to undo all three signs: the flag, the tooltip and the red.
    slider->clearFailedReadBack();
    QVERIFY(!slider->readBackFailed());
    QVERIFY(slider->toolTip().isEmpty());
    QCOMPARE(redPixels(slider->grab().toImage()), 0);
}

QTEST_MAIN(SliderCover)
#include "tst_slider_cover.moc"
