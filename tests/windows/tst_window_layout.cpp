// Where every control of the three windows lies, and how the windows are framed.
#include "windows/defined_window.h"
#include "windows/twips.h"
#include "windows/window_tables.h"

#include <QScreen>
#include <QtTest>

using namespace kestra::windows;

// QFETCH and addColumn need the pointer type registered here, as this test is a program of its
// own.
Q_DECLARE_METATYPE(const WindowDefinition*)

namespace {

// Every place in the tables is a whole number of pixels; a remainder would be a typing
// slip in a table.
int pixels(int twips)
{
    // Stops the whole test program, not just the row: QVERIFY can't be used here, because it
    // returns without a value. 5760 twips give 384 pixels, while 5765 would leave 5 and stop.
    if (twips % 15 != 0)
        qFatal("%d twips is no whole number of pixels", twips);
    return twips / 15;
}

void addWindowRows()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::newRow("Baud") << &BaudDefinition();
    QTest::newRow("Form2") << &PanelDefinition();
    QTest::newRow("Form1") << &CycleDefinition();
}

// Lines and rectangles have no child widget, so looking them up by name would fail and counting
// them would upset the total.
bool isWidget(ControlKind kind) { return kind != ControlKind::Line && kind != ControlKind::Rectangle; }

} // namespace

class WindowLayout : public QObject {
    Q_OBJECT

private slots:
    // Qt Test looks for a data slot by its name, so both tests that share these rows need a
    // wrapper.
    void everyControlAtItsPlace_data() { addWindowRows(); }
    void everyControlAtItsPlace();
    void knownPlaces_data();
    void knownPlaces();
    void clientSizes_data();
    void clientSizes();
    void framesAsGiven();
    void labelsLieBeneathOverlappingControls_data() { addWindowRows(); }
    void labelsLieBeneathOverlappingControls();
    void firstPositions_data();
    void firstPositions();
    void twipsRounding();
};

void WindowLayout::everyControlAtItsPlace()
{
    QFETCH(const WindowDefinition*, definition);
    DefinedWindow w(*definition);
    // Counts the table's widgets for the comparison after the loop, which catches a child the
    // table does not list.
    int widgets = 0;
    for (const ControlDefinition& c : definition->controls) {
        if (!isWidget(c.kind))
            continue;
        ++widgets;
        auto* widget = w.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        QVERIFY2(widget != nullptr, c.name);
        // The expected place comes from the table itself, so this proves that the window follows
        // its table. A wrong number in the table would pass; knownPlaces has fixed pixels against
        // that.
        const QRect expected(pixels(c.left), pixels(c.top), pixels(c.width), pixels(c.height));
        QVERIFY2(widget->geometry() == expected, c.name);
    }
    // Nothing beyond the table's controls is placed on the window.
    QCOMPARE(w.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).size(), widgets);
}

// These pixels are written out by hand and do not depend on the tables. WR at 384,104 with a size
// of 41 by 17 corresponds to 5760, 1560, 615 and 255 twips.
void WindowLayout::knownPlaces_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Form2 WR") << &PanelDefinition() << "Command5" << QRect(384, 104, 41, 17);
    QTest::newRow("Form2 status") << &PanelDefinition() << "Text2" << QRect(16, 24, 193, 33);
    QTest::newRow("Form2 I2T") << &PanelDefinition() << "Slider7" << QRect(248, 200, 169, 33);
    QTest::newRow("Baud COM2") << &BaudDefinition() << "Command2" << QRect(160, 80, 137, 49);
    QTest::newRow("Form1 STOP") << &CycleDefinition() << "Command2" << QRect(576, 40, 193, 33);
}

void WindowLayout::knownPlaces()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QString, control);
    QFETCH(QRect, place);
    DefinedWindow w(*definition);
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    QCOMPARE(widget->geometry(), place);
}

void WindowLayout::clientSizes_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QSize>("size");
    QTest::newRow("Baud") << &BaudDefinition() << QSize(428, 167);
    QTest::newRow("Form2") << &PanelDefinition() << QSize(792, 288);
    QTest::newRow("Form1") << &CycleDefinition() << QSize(792, 221);
}

void WindowLayout::clientSizes()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QSize, size);
    DefinedWindow w(*definition);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // QWidget::size() leaves out the title bar and borders, so this is the client area alone.
    QCOMPARE(w.size(), size);
}

void WindowLayout::framesAsGiven()
{
    DefinedWindow panel(PanelDefinition());
    // Equal minimum and maximum sizes are what stops the user from resizing the panel.
    QCOMPARE(panel.minimumSize(), QSize(792, 288));
    QCOMPARE(panel.maximumSize(), QSize(792, 288));
    const Qt::WindowFlags fixed = panel.windowFlags();
    QVERIFY(fixed.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(fixed.testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(!fixed.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!fixed.testFlag(Qt::WindowMaximizeButtonHint));

    for (const WindowDefinition* d : {&BaudDefinition(), &CycleDefinition()}) {
        DefinedWindow w(*d);
        // Unequal limits leave room to resize; their values are not checked.
        QVERIFY2(w.minimumSize() != w.maximumSize(), d->name);
        const Qt::WindowFlags sizable = w.windowFlags();
        QVERIFY2(sizable.testFlag(Qt::WindowMinimizeButtonHint), d->name);
        QVERIFY2(sizable.testFlag(Qt::WindowMaximizeButtonHint), d->name);
        QVERIFY2(sizable.testFlag(Qt::WindowCloseButtonHint), d->name);
    }
}

void WindowLayout::labelsLieBeneathOverlappingControls()
{
    QFETCH(const WindowDefinition*, definition);
    DefinedWindow w(*definition);
    for (const ControlDefinition& l : definition->controls) {
        if (l.kind != ControlKind::Label)
            continue;
        // Both places are read from the widgets in the window's coordinates, so they can be
        // intersected directly.
        const QRect labelRect = w.label(l.name)->geometry();
        for (const ControlDefinition& c : definition->controls) {
            if (c.kind != ControlKind::Slider && c.kind != ControlKind::TextBox)
                continue;
            auto* above = w.findChild<QWidget*>(c.name);
            const QRect shared = labelRect & above->geometry();
            if (shared.isEmpty())
                continue;
            const QByteArray what = QByteArray(c.name) + " over " + l.name;
            // childAt returns the topmost child at a point. The centre of the shared area lies in
            // both controls, so the answer shows which of them is in front.
            QVERIFY2(w.childAt(shared.center()) == above, what.constData());
        }
    }
}

void WindowLayout::firstPositions_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QPoint>("client");
    QTest::newRow("Baud") << &BaudDefinition() << QPoint(4, 23);
    QTest::newRow("Form2") << &PanelDefinition() << QPoint(11, 30);
    QTest::newRow("Form1") << &CycleDefinition() << QPoint(11, 326);
}

void WindowLayout::firstPositions()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QPoint, client);
    DefinedWindow w(*definition);
    // The place is set before the window is shown, so that it opens there.
    w.placeAtFirstPosition();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A screen need not start at 0,0 on the desktop. On one that starts at 1920,0 Baud's client
    // area is expected at 1924,23. Mapping the window's own 0,0 gives the client corner, not that
    // of the frame.
    const QPoint origin = w.screen()->geometry().topLeft();
    QCOMPARE(w.mapToGlobal(QPoint(0, 0)), origin + client);
}

void WindowLayout::twipsRounding()
{
    QCOMPARE(twipsToPixels(0), 0);
    QCOMPARE(twipsToPixels(15), 1);
    QCOMPARE(twipsToPixels(7), 0);
    QCOMPARE(twipsToPixels(8), 1);
    QCOMPARE(twipsToPixels(-480), -32);
    QCOMPARE(twipsToPixels(-8), -1);
}

QTEST_MAIN(WindowLayout)
#include "tst_window_layout.moc"
