// What each window holds when it opens: texts, captions and slider settings.
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace kestra::windows;

namespace {

// Turns the name in a test row into a definition. Any name other than Baud and Form2 gives the
// cycle window, so a misspelt one does not stop here; titles() compares the object name as well
// and would notice it in its own rows.
const WindowDefinition& definitionNamed(const QString& window)
{
    if (window == "Baud")
        return BaudDefinition();
    if (window == "Form2")
        return PanelDefinition();
    return CycleDefinition();
}

} // namespace

// The tests build a new window for each row and don't show it: the values they read are properties
// of the widgets, already set once the constructor returns. Rows name their window by string,
// which needs no metatype declaration.
class WindowContents : public QObject {
    Q_OBJECT

private slots:
    void titles_data();
    void titles();
    void openingTexts_data();
    void openingTexts();
    void sliderSettings_data();
    void sliderSettings();
    void fonts_data();
    void fonts();
    void accessibleNames_data();
    void accessibleNames();
};

void WindowContents::titles_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("title");
    QTest::newRow("Baud") << "Baud"
                          << "SET COM PORT";
    QTest::newRow("Form2") << "Form2"
                           << "KESTRA";
    QTest::newRow("Form1") << "Form1"
                           << "RUNNING CYCLES";
}

void WindowContents::titles()
{
    QFETCH(QString, window);
    QFETCH(QString, title);
    DefinedWindow w(definitionNamed(window));
    QCOMPARE(w.objectName(), window);
    QCOMPARE(w.windowTitle(), title);
}

void WindowContents::openingTexts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("text");
    // Spaces in these texts count, as they are compared exactly: COM1 has four before it and COM2
    // three, "0  " ends in two and " OUTPUT FREQUENCY" begins with one.
    const struct {
        const char* window;
        const char* control;
        const char* text;
    } cases[] = {
        {"Baud", "Command1", "GO    COM1"},
        {"Baud", "Command2", "GO   COM2"},
        {"Form2", "Text2", "DRIVE STATUS"},
        {"Form2", "Text4", "0 [mA]"},
        {"Form2", "Text5", "0  "},
        {"Form2", "Text1", "ADD"},
        {"Form2", "Text3", "DAT"},
        {"Form2", "Label5", "VELMORA"},
        {"Form2", "Label2", " OUTPUT FREQUENCY"},
        {"Form2", "Label11", "Temperature Limit (default 85)"},
        {"Form2", "Command6", "RESET MICRO"},
        {"Form2", "Command2", "REFRESH SCREEN"},
        {"Form2", "Command1", "TURN ON"},
        {"Form2", "Command3", "EXIT"},
        {"Form2", "Command7", "GO CYCLE"},
        {"Form2", "Command4", "RD"},
        {"Form2", "Command5", "WR"},
        {"Form2", "Label27", "147V"},
        {"Form1", "Text1", "2"},
        {"Form1", "Text2", "5"},
        {"Form1", "Text3", "3"},
        {"Form1", "Text4", "5"},
        {"Form1", "Text5", "50"},
        {"Form1", "Text6", "45"},
        {"Form1", "Text7", "CCW"},
        {"Form1", "Text8", "CW"},
        {"Form1", "Label1", "RUN CYCLE"},
        {"Form1", "Label14", "W1 = 0"},
        {"Form1", "Label2", "t1 [s]:"},
        {"Form1", "Command1", "RUN"},
        {"Form1", "Command2", "STOP AND EXIT"},
        {"Form1", "Label9", "DECELERATION"},
    };
    // The row's name is put together from window and control, such as "Form2 Text2", since control
    // names repeat between windows. The C strings become QStrings when streamed, which is the type
    // the columns declare.
    for (const auto& c : cases)
        QTest::addRow("%s %s", c.window, c.control) << c.window << c.control << c.text;
}

void WindowContents::openingTexts()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, text);
    DefinedWindow w(definitionNamed(window));
    // The bytes are kept in a variable because constData() points into them and is used in several
    // statements below.
    const QByteArray name = control.toLatin1();
    // The search is for any QWidget, because the row does not say what kind of control it names;
    // the casts below find that out and choose the checks.
    QWidget* widget = w.findChild<QWidget*>(control);
    QVERIFY2(widget != nullptr, name.constData());
    if (auto* box = qobject_cast<QLineEdit*>(widget)) {
        QCOMPARE(box->text(), text);
        // Holds for the boxes that open with a reading or a status too, such as "0 [mA]" and
        // "DRIVE STATUS".
        QVERIFY(!box->isReadOnly());
        // Compares pointers: the accessor has to return this very widget, not another one with the
        // same text.
        QCOMPARE(w.textBox(name.constData()), box);
    } else if (auto* b = qobject_cast<QPushButton*>(widget)) {
        QCOMPARE(b->text(), text);
        QCOMPARE(w.button(name.constData()), b);
    } else if (auto* l = qobject_cast<QLabel*>(widget)) {
        QCOMPARE(l->text(), text);
        QCOMPARE(w.label(name.constData()), l);
        QVERIFY(l->wordWrap());
    } else {
        // Without this branch a row naming a slider would pass with nothing compared.
        QFAIL("control of an unexpected kind");
    }
}

// Values are streamed in the order of the columns. Form2's Slider7 thus runs from 0 to 2000, opens
// at 2000, moves by 1 or by a page of 50, and has a tick at each 100, which makes 20 intervals.
void WindowContents::sliderSettings_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("minimum");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("tickEvery");
    QTest::newRow("Form2 Slider1") << "Form2"
                                   << "Slider1" << 2 << 15 << 15 << 1 << 5 << 1;
    QTest::newRow("Form2 Slider2") << "Form2"
                                   << "Slider2" << 0 << 100 << 1 << 1 << 5 << 10;
    QTest::newRow("Form2 Slider3") << "Form2"
                                   << "Slider3" << 5000 << 10000 << 10000 << 1 << 5 << 500;
    // Same range as Slider3, but it opens at the bottom end where Slider3 opens at the top.
    QTest::newRow("Form2 Slider4") << "Form2"
                                   << "Slider4" << 5000 << 10000 << 5000 << 1 << 5 << 500;
    QTest::newRow("Form2 Slider5") << "Form2"
                                   << "Slider5" << 0 << 3 << 3 << 1 << 1 << 1;
    QTest::newRow("Form2 Slider6") << "Form2"
                                   << "Slider6" << 0 << 100 << 85 << 1 << 5 << 10;
    QTest::newRow("Form2 Slider7") << "Form2"
                                   << "Slider7" << 0 << 2000 << 2000 << 1 << 50 << 100;
    // The window's name is needed here: Form1 has a Slider1 and a Slider2 of its own, and its
    // Slider2 has another range than Form2's.
    QTest::newRow("Form1 Slider1") << "Form1"
                                   << "Slider1" << 2 << 15 << 15 << 1 << 5 << 1;
    QTest::newRow("Form1 Slider2") << "Form1"
                                   << "Slider2" << 2 << 15 << 3 << 1 << 5 << 1;
}

void WindowContents::sliderSettings()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(int, minimum);
    QFETCH(int, maximum);
    QFETCH(int, position);
    QFETCH(int, step);
    QFETCH(int, page);
    QFETCH(int, tickEvery);
    DefinedWindow w(definitionNamed(window));
    // The temporary byte array lives until the end of this statement, so the pointer is good for
    // the call and no longer.
    Slider* s = w.slider(control.toLatin1().constData());
    QCOMPARE(s->minimum(), minimum);
    QCOMPARE(s->maximum(), maximum);
    QCOMPARE(s->Value(), position);
    QCOMPARE(s->singleStep(), step);
    QCOMPARE(s->pageStep(), page);
    QCOMPARE(s->tickInterval(), tickEvery);
    // From here on the expectations are the same for each slider and so have no column.
    QCOMPARE(s->tickPosition(), QSlider::TicksBelow);
    QCOMPARE(s->orientation(), Qt::Horizontal);
    QVERIFY(s->isEnabled());
}

void WindowContents::fonts_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("face");
    // The sizes must be written as doubles, 12.0 and not 12, because Qt Test requires a streamed
    // value to have its column's exact type.
    QTest::addColumn<double>("points");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<bool>("centred");
    // Where the named faces are missing, these are the faces this machine has instead.
    const QString sans =
        QFontInfo(QFont("MS Sans Serif")).family() == "MS Sans Serif" ? "MS Sans Serif" : "Liberation Sans";
    // QFontInfo gives the family the system really uses, while QFont would only repeat the name
    // asked for. Comparing the two tells whether the face is installed.
    const QString narrow =
        QFontInfo(QFont("Arial Narrow")).family() == "Arial Narrow" ? "Arial Narrow" : "Liberation Sans Narrow";
    QTest::newRow("Baud button") << "Baud"
                                 << "Command1" << sans << 8.25 << false << false;
    QTest::newRow("credit line") << "Form2"
                                 << "Label5" << narrow << 6.75 << false << false;
    QTest::newRow("status box") << "Form2"
                                << "Text2" << sans << 12.0 << false << false;
    QTest::newRow("current box") << "Form2"
                                 << "Text4" << sans << 13.5 << false << true;
    QTest::newRow("voltage label") << "Form2"
                                   << "Label20" << sans << 8.25 << false << true;
    QTest::newRow("end label") << "Form2"
                               << "Label24" << sans << 8.25 << false << false;
    QTest::newRow("phase heading") << "Form1"
                                   << "Label2" << sans << 12.0 << true << false;
    QTest::newRow("cycle status") << "Form1"
                                  << "Label1" << sans << 24.0 << false << false;
    QTest::newRow("cycle box") << "Form1"
                               << "Text1" << sans << 8.25 << false << false;
}

void WindowContents::fonts()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, face);
    QFETCH(double, points);
    QFETCH(bool, bold);
    QFETCH(bool, centred);
    DefinedWindow w(definitionNamed(window));
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    // Family and weight are checked as resolved by the system, so a face that was silently
    // replaced by another fails the test.
    const QFontInfo used(widget->font());
    QCOMPARE(used.family(), face);
    // The size is taken from the font as requested, since the resolved one may be rounded to what
    // the screen can show. At 96 dots per inch 8.25 points come to 11 pixels and 13.5 to 18.
    QCOMPARE(widget->font().pointSizeF(), points);
    QCOMPARE(used.bold(), bold);
    // Only labels and text boxes have an alignment to read. For a button the function returns
    // early, with the font checks done and the row's last column left uncompared.
    Qt::Alignment alignment;
    if (auto* l = qobject_cast<QLabel*>(widget))
        alignment = l->alignment();
    else if (auto* t = qobject_cast<QLineEdit*>(widget))
        alignment = t->alignment();
    else
        return;
    // Masking with AlignHCenter leaves the vertical part of the alignment out of the comparison.
    QCOMPARE(bool(alignment & Qt::AlignHCenter), centred);
}

// The rows cover different origins of a name. Command3's is its caption, and Form1's Slider2 has
// the text of Label9. Form2's Text1 falls back on its object name, not on "ADD", the text it opens
// with.
void WindowContents::accessibleNames_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::newRow("button") << "Form2"
                            << "Command3"
                            << "EXIT";
    QTest::newRow("slider") << "Form2"
                            << "Slider7"
                            << "I2T Protection Level";
    QTest::newRow("readout") << "Form2"
                             << "Text5"
                             << "Heatsink temperature";
    QTest::newRow("unnamed box") << "Form2"
                                 << "Text1"
                                 << "Text1";
    QTest::newRow("phase box") << "Form1"
                               << "Text8"
                               << "W4 DIR";
    QTest::newRow("ramp slider") << "Form1"
                                 << "Slider2"
                                 << "DECELERATION";
}

void WindowContents::accessibleNames()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    DefinedWindow w(definitionNamed(window));
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget != nullptr);
    // This is the name that assistive software such as a screen reader announces.
    QCOMPARE(widget->accessibleName(), name);
}

QTEST_MAIN(WindowContents)
#include "tst_window_contents.moc"
