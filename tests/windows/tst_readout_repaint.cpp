// A reading shown in a text box repaints that box alone: not the controls its frame
// overlaps by a pixel, not the window beneath, and nothing at all when the text shown
// is the same. A window repainted in parts (a phase's mark) looks as painted whole.
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QLineEdit>
#include <QtTest>

#include <map>

using namespace kestra::windows;

namespace {

// Counts the paint events of a window and of each of its controls, by name.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* window)
    {
        window->installEventFilter(this);
        for (QWidget* child : window->findChildren<QWidget*>())
            child->installEventFilter(this);
    }
    std::map<QString, int> painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++painted[watched->objectName()];
        return false;
    }
};

// Lets every update asked for so far be painted.
void paintPending(QWidget* window)
{
    QCoreApplication::processEvents();
    QTest::qWait(30);
    QCoreApplication::processEvents();
    Q_UNUSED(window);
}

QString namesOf(const std::map<QString, int>& painted)
{
    QStringList names;
    for (const auto& [name, count] : painted)
        names << QString("%1 x%2").arg(name).arg(count);
    return names.join(", ");
}

} // namespace

class ReadoutRepaint : public QObject {
    Q_OBJECT

private slots:
    void newTextPaintsOnlyItsBox_data();
    void newTextPaintsOnlyItsBox();
    void sameTextPaintsNothing();
    void aWindowPaintedInPartsLooksAsPaintedWhole_data();
    void aWindowPaintedInPartsLooksAsPaintedWhole();
};

void ReadoutRepaint::newTextPaintsOnlyItsBox_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    // The data box lies over the edges of RD, WR and the address box.
    QTest::newRow("frequency") << "Text3"
                               << "37";
    QTest::newRow("frequency, refitted") << "Text3"
                                         << "DAT 0-255";
    QTest::newRow("current") << "Text4"
                             << "1234  [mA]";
    QTest::newRow("temperature") << "Text5"
                                 << "41  ";
}

void ReadoutRepaint::newTextPaintsOnlyItsBox()
{
    QFETCH(QString, box);
    QFETCH(QString, text);
    DefinedWindow panel(PanelDefinition());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    paintPending(&panel);
    PaintCounter counter(&panel);
    panel.textBox(box.toLatin1().constData())->setText(text);
    paintPending(&panel);
    QVERIFY2(counter.painted.size() == 1 && counter.painted.count(box) == 1, qPrintable(namesOf(counter.painted)));
}

void ReadoutRepaint::sameTextPaintsNothing()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));
    QLineEdit* frequency = panel.textBox("Text3");
    frequency->setText("37");
    paintPending(&panel);
    PaintCounter counter(&panel);
    frequency->setText("37");
    paintPending(&panel);
    QVERIFY2(counter.painted.empty(), qPrintable(namesOf(counter.painted)));
}

void ReadoutRepaint::aWindowPaintedInPartsLooksAsPaintedWhole_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::newRow("panel") << &PanelDefinition();
    QTest::newRow("cycle window") << &CycleDefinition();
}

void ReadoutRepaint::aWindowPaintedInPartsLooksAsPaintedWhole()
{
    QFETCH(const WindowDefinition*, definition);
    DefinedWindow window(*definition);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QImage whole(window.size(), QImage::Format_ARGB32);
    whole.fill(Qt::magenta);
    window.render(&whole);
    // Odd tiles, so that their edges cut the lines and frames anywhere.
    QImage parts(window.size(), QImage::Format_ARGB32);
    parts.fill(Qt::magenta);
    constexpr int TileWidth = 37, TileHeight = 23;
    for (int y = 0; y < window.height(); y += TileHeight)
        for (int x = 0; x < window.width(); x += TileWidth)
            window.render(&parts, QPoint(x, y), QRegion(x, y, TileWidth, TileHeight));
    QCOMPARE(parts, whole);
}

QTEST_MAIN(ReadoutRepaint)
#include "tst_readout_repaint.moc"
