// Focus, resizing, backgrounds and the cycle window's drawing.
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QLabel>
#include <QtTest>

#include <map>

using namespace kestra::windows;

// Lets a definition's address travel in a QVariant, which is how addColumn and QFETCH carry a
// row's values.
Q_DECLARE_METATYPE(const WindowDefinition*)

class WindowBehaviour : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs the slots by name: the one ending in _data fills a table, then its partner
    // runs once for each row.
    void firstFocus_data();
    void firstFocus();
    void tabFollowsTheOrderGiven_data();
    void tabFollowsTheOrderGiven();
    void labelsTakeNoFocus();
    void spaceOnFirstFocusPressesButton();
    void resizingLeavesControlsInPlace_data();
    void resizingLeavesControlsInPlace();
    void panelBackgroundsDiffer();
    void backgroundShowsOnTheWindow();
    void standardColours();
    void statusBoxLooks();
    void cycleDrawing();
    void longButtonCaptionWraps();
};

// The rows hold addresses, not copies, so the definitions must outlive the table.
void WindowBehaviour::firstFocus_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QString>("control");
    QTest::newRow("Baud") << &BaudDefinition() << "Command1";
    QTest::newRow("Form2") << &PanelDefinition() << "Text2";
    QTest::newRow("Form1") << &CycleDefinition() << "Text1";
}

void WindowBehaviour::firstFocus()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QString, control);
    DefinedWindow w(*definition);
    w.show();
    // QApplication::focusWidget() is null until one of the program's windows is active, so the
    // focus can't be read straight after show().
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(QApplication::focusWidget() != nullptr);
    QCOMPARE(QApplication::focusWidget()->objectName(), control);
}

void WindowBehaviour::tabFollowsTheOrderGiven_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("Baud") << &BaudDefinition() << QStringList{"Command1", "Command2"};
    // All 19 controls that take the focus are listed. The order is not that of the names: Slider7
    // comes last, after Text3.
    QTest::newRow("Form2") << &PanelDefinition()
                           << QStringList{"Text2",    "Command6", "Command1", "Command3", "Command2",
                                          "Text4",    "Text5",    "Slider1",  "Slider2",  "Slider3",
                                          "Slider4",  "Slider5",  "Slider6",  "Command7", "Command4",
                                          "Command5", "Text1",    "Text3",    "Slider7"};
    QTest::newRow("Form1") << &CycleDefinition()
                           << QStringList{"Text1", "Text2", "Text3",    "Text4",    "Text5",   "Text6",
                                          "Text7", "Text8", "Command1", "Command2", "Slider1", "Slider2"};
}

void WindowBehaviour::tabFollowsTheOrderGiven()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QStringList, order);
    DefinedWindow w(*definition);
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The name is compared before Tab is pressed, so the first turn also checks where the focus
    // starts. For Baud: Command1, Tab, Command2, Tab, and the check after the loop finds Command1
    // again. A control missing from the list would shift the names that follow it.
    for (const QString& expected : order) {
        QCOMPARE(QApplication::focusWidget()->objectName(), expected);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // and round again to the first
    QCOMPARE(QApplication::focusWidget()->objectName(), order.front());
}

void WindowBehaviour::labelsTakeNoFocus()
{
    DefinedWindow w(CycleDefinition());
    // A label that took the focus would add a stop to the Tab order.
    for (QLabel* l : w.findChildren<QLabel*>())
        QVERIFY2(l->focusPolicy() == Qt::NoFocus, qPrintable(l->objectName()));
}

void WindowBehaviour::spaceOnFirstFocusPressesButton()
{
    DefinedWindow w(BaudDefinition());
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    // The spy has to be connected before the key is sent, since it records only later signals. The
    // key goes to whichever widget has the focus, not to Command1 by name, so the test also fails
    // if the focus starts elsewhere.
    QSignalSpy clicked(w.button("Command1"), &QPushButton::clicked);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(clicked.count(), 1);
}

// Form2 is left out because its minimum and maximum sizes are equal, so it can't be resized.
void WindowBehaviour::resizingLeavesControlsInPlace_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::newRow("Baud") << &BaudDefinition();
    QTest::newRow("Form1") << &CycleDefinition();
}

void WindowBehaviour::resizingLeavesControlsInPlace()
{
    QFETCH(const WindowDefinition*, definition);
    DefinedWindow w(*definition);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    std::map<QString, QRect> before;
    // Only direct children are taken, as their geometry is relative to the window itself. The map
    // is keyed by object name, so the names must be distinct for each control to be checked.
    for (QWidget* child : w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        before[child->objectName()] = child->geometry();
    // With an empty map the loop below would compare nothing and pass.
    QVERIFY(!before.empty());

    // Both sizes are worked out from the opening size before the first resize. Baud opens at 428
    // by 167, so it goes to 856 by 334 and then to 143 by 56, QSize rounding to the nearest pixel.
    // At the smaller size some controls lie outside the window and still must not move.
    for (const QSize size : {w.size() * 2, w.size() / 3}) {
        w.resize(size);
        // The windowing system may apply a new size later, so this keeps handling events until the
        // size arrives or the wait runs out.
        QTRY_COMPARE(w.size(), size);
        for (const auto& [name, rect] : before)
            QVERIFY2(w.findChild<QWidget*>(name)->geometry() == rect, qPrintable(name));
    }
}

void WindowBehaviour::panelBackgroundsDiffer()
{
    // At start, during a reset of the drive's microcontroller and after it: the operator
    // tells the reset by these.
    DefinedWindow panel(PanelDefinition());
    QCOMPARE(panel.background(), SystemColour::InactiveCaptionText);
    // Each colour is copied out before the next setBackground replaces it.
    const QColor start = panel.palette().color(QPalette::Window);
    panel.setBackground(SystemColour::AppWorkspace);
    QCOMPARE(panel.background(), SystemColour::AppWorkspace);
    const QColor during = panel.palette().color(QPalette::Window);
    panel.setBackground(SystemColour::ActiveBorder);
    const QColor after = panel.palette().color(QPalette::Window);
    QVERIFY(start != during);
    QVERIFY(during != after);
    // The third comparison is not implied by the other two: start and after could be equal while
    // both differ from during.
    QVERIFY(start != after);
    QCOMPARE(start, systemColour(SystemColour::InactiveCaptionText));
    QCOMPARE(after, systemColour(SystemColour::ActiveBorder));
}

void WindowBehaviour::backgroundShowsOnTheWindow()
{
    DefinedWindow panel(PanelDefinition());
    const QPoint bare(785, 150); // right of every control
    // If a control lay at this point, its colour would be sampled instead of the window's.
    QVERIFY(panel.childAt(bare) == nullptr);
    for (SystemColour c : {SystemColour::AppWorkspace, SystemColour::ActiveBorder}) {
        panel.setBackground(c);
        // Reads a painted pixel, where panelBackgroundsDiffer reads the palette; a palette can be
        // right while the window paints something else.
        QCOMPARE(panel.grab().toImage().pixelColor(bare), systemColour(c));
    }
}

void WindowBehaviour::standardColours()
{
    DefinedWindow w(CycleDefinition());
    QCOMPARE(w.palette().color(QPalette::Window), systemColour(SystemColour::BtnFace));
    const QPalette label = w.label("Label2")->palette();
    QCOMPARE(label.color(QPalette::Window), systemColour(SystemColour::BtnFace));
    QCOMPARE(label.color(QPalette::WindowText), systemColour(SystemColour::BtnText));
    // The palette's Window colour is painted behind a label only when the label fills its own
    // background.
    QVERIFY(w.label("Label2")->autoFillBackground());
    const QPalette box = w.textBox("Text1")->palette();
    QCOMPARE(box.color(QPalette::Base), systemColour(SystemColour::Window));
    QCOMPARE(box.color(QPalette::Text), systemColour(SystemColour::WindowText));
}

void WindowBehaviour::statusBoxLooks()
{
    DefinedWindow panel(PanelDefinition());
    QLineEdit* status = panel.textBox("Text2");
    QCOMPARE(status->cursor().shape(), Qt::ForbiddenCursor);
    QCOMPARE(status->palette().color(QPalette::Base), systemColour(SystemColour::BtnHighlight));
    // Text1 is the counter-example: the forbidden cursor must not be on the other boxes by
    // default.
    QVERIFY(panel.textBox("Text1")->cursor().shape() != Qt::ForbiddenCursor);
}

void WindowBehaviour::cycleDrawing()
{
    DefinedWindow w(CycleDefinition());
    const QImage image = w.grab().toImage();
    const QColor ink = systemColour(SystemColour::WindowText);
    const QColor face = systemColour(SystemColour::BtnFace);
    // The checks below tell line from background by these two colours, so they would mean nothing
    // if the colours were equal.
    QVERIFY(ink != face);
    // Shape1 spans 120,8 to 256,64 pixels: grey inside, outlined.
    QCOMPARE(image.pixelColor(180, 30), QColor(128, 128, 128));
    // Ink at x 120 and background at x 119 fix the outline's outer edge: it starts on the
    // rectangle's first column and does not spill to the left.
    QCOMPARE(image.pixelColor(120, 30), ink);
    QCOMPARE(image.pixelColor(180, 8), ink);
    QCOMPARE(image.pixelColor(119, 30), face);
    // Shape2 likewise at 400,8.
    QCOMPARE(image.pixelColor(450, 30), QColor(128, 128, 128));
    // The time axis, solid along y 64 from x 8 to 536.
    for (int x : {8, 60, 90, 300, 536})
        QCOMPARE(image.pixelColor(x, 64), ink);
    // One pixel above the axis and one pixel before its start are still background, which fixes
    // its upper edge and its left end.
    QCOMPARE(image.pixelColor(60, 63), face);
    QCOMPARE(image.pixelColor(7, 64), face);
    // The phase borders are dotted: along Line3 (x 256, y 64 to 184) both ink and gaps.
    int inked = 0;
    int gaps = 0;
    // Starts two rows below the axis at y 64, so its ink is not counted as part of the dotted
    // line. Rows where a control covers the line are skipped, since their pixels belong to the
    // control.
    for (int y = 66; y < 184; ++y) {
        if (w.childAt(256, y) != nullptr)
            continue;
        const QColor c = image.pixelColor(256, y);
        // A pixel of some other colour counts as neither. A solid line would leave no gaps and a
        // missing one no ink, so both counts need a minimum.
        inked += c == ink;
        gaps += c == face;
    }
    QVERIFY(inked > 10);
    QVERIFY(gaps > 10);
    // The column to the right of the line is background, so the line does not spread that way.
    QCOMPARE(image.pixelColor(257, 120), face);
}

void WindowBehaviour::longButtonCaptionWraps()
{
    DefinedWindow panel(PanelDefinition());
    QPushButton* refresh = panel.button("Command2");
    QCOMPARE(refresh->text(), QString("REFRESH SCREEN"));
    const QFontMetrics metrics(refresh->font());
    // The test needs a caption too wide for the button; if it fitted on one line, there would be
    // no reason to wrap.
    QVERIFY(metrics.horizontalAdvance(refresh->text()) > refresh->width());
    // The caption's ink spans two lines of text, not one clipped line.
    const QImage image = refresh->grab().toImage();
    // The limits start the wrong way round so that the first dark pixel sets both. With no dark
    // pixel at all the span stays negative, for instance -1 - 33 + 1 = -33 at a height of 33, and
    // the last check fails.
    int top = image.height();
    int bottom = -1;
    // Three pixels are left out on each side to keep the button's border from being taken for
    // text.
    for (int y = 3; y < image.height() - 3; ++y)
        for (int x = 3; x < image.width() - 3; ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // The ink of a single line fits within one line spacing. With a spacing of 13, ink from row 6
    // to row 27 spans 22 rows and passes, while rows 12 to 20 span 9 and fail.
    QVERIFY(bottom - top + 1 > metrics.lineSpacing());
}

QTEST_MAIN(WindowBehaviour)
#include "tst_window_behaviour.moc"
