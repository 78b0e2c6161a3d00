// Every caption of the three windows is seen whole in the font it is actually drawn in,
// the tables' own and those the program sets at run time.
#include "drive/register_map.h"
#include "windows/caption_button.h"
#include "windows/caption_fit.h"
#include "windows/caption_label.h"
#include "windows/defined_window.h"
#include "windows/window_tables.h"

#include <QFontInfo>
#include <QPainter>
#include <QSet>
#include <QtTest>

#include <optional>

using namespace kestra::windows;

Q_DECLARE_METATYPE(const WindowDefinition*)

namespace {

// Captions the program gives at run time, by window and control.
struct RunTimeCaption {
    const WindowDefinition& (*window)();
    const char* control;
    const char* caption;
};

const RunTimeCaption RunTimeCaptions[] = {
    {CycleDefinition, "Label1", "WAIT !!!"},    {CycleDefinition, "Label1", "NOT AT REST !"},
    {CycleDefinition, "Label1", "LINE LOST !"}, {CycleDefinition, "Label1", "RUNNING !"},
    {CycleDefinition, "Label1", "DRIVE OFF !"}, {CycleDefinition, "Command1", "WAIT !!!!"},
    {CycleDefinition, "Command2", "WAIT !!!!"}, {PanelDefinition, "Text2", "LINE LOST"},
    {PanelDefinition, "Text2", "NO ANSWER"},    {PanelDefinition, "Text2", "LINE BACK"},
    {PanelDefinition, "Text3", "ADD 0-63"},     {PanelDefinition, "Text3", "DAT 0-255"},
    {PanelDefinition, "Text3", "-1"},           {PanelDefinition, "Text4", "4473  [mA]"},
    {PanelDefinition, "Text5", "-32768"},
};

// Where the caption must lie, what it is drawn in, and how it is laid out.
struct Shown {
    QRect room;
    QFont font;
    int flags;
};

std::optional<Shown> shownIn(QWidget* control)
{
    if (auto* l = qobject_cast<CaptionLabel*>(control))
        return Shown{l->captionRoom(), l->shownFont(), l->captionFlags()};
    if (auto* b = qobject_cast<CaptionButton*>(control))
        return Shown{b->captionRoom(), b->shownFont(), CaptionButton::CaptionFlags};
    if (auto* t = qobject_cast<QLineEdit*>(control))
        return Shown{textBoxRoom(t), t->font(), static_cast<int>(t->alignment())};
    return std::nullopt;
}

QString textOf(QWidget* control)
{
    if (auto* l = qobject_cast<QLabel*>(control))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        return b->text();
    return qobject_cast<QLineEdit*>(control)->text();
}

void setTextOf(QWidget* control, const QString& text)
{
    if (auto* l = qobject_cast<QLabel*>(control))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setText(text);
    else
        qobject_cast<QLineEdit*>(control)->setText(text);
}

// The rectangle the caption's ink covers when it is drawn unclipped in its room, found
// from the pixels themselves (so the check does not lean on the metrics the fitting uses).
QRect inkOf(const Shown& shown, const QString& caption)
{
    constexpr int Margin = 60;
    QImage canvas(shown.room.size() + QSize(2 * Margin, 2 * Margin), QImage::Format_RGB32);
    canvas.fill(Qt::white);
    {
        QPainter painter(&canvas);
        painter.setFont(shown.font);
        painter.setPen(Qt::black);
        painter.drawText(QRect(QPoint(Margin, Margin), shown.room.size()), shown.flags | Qt::TextDontClip, caption);
    }
    QRect ink;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (qGray(canvas.pixel(x, y)) < 160)
                ink |= QRect(x - Margin, y - Margin, 1, 1);
    return ink.translated(shown.room.topLeft());
}

// The columns of a rendered widget holding dark ink.
std::pair<int, int> inkColumns(QWidget* control)
{
    const QImage image = control->grab().toImage();
    int first = image.width();
    int last = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 100) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

} // namespace

class CaptionsFit : public QObject {
    Q_OBJECT

private slots:
    void everyCaptionIsSeenWhole_data();
    void everyCaptionIsSeenWhole();
    void captionsThatFitKeepTheirFont_data();
    void captionsThatFitKeepTheirFont();
    void narrowedCaptionsStayNearTheirSize();
    void zeroMilliampsShowsWhole();
    void notAtRestShowsOnOneLine();
    void creditLineKeepsClearOfTheWindowEdge();
    void textBoxRefitsWhenItsTextChanges();
    void roomLeavesOutWhatASliderCovers();
    void fittedFontFollowsSizeFontAndCaption();
};

void CaptionsFit::everyCaptionIsSeenWhole_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("caption"); // empty: the table's own
    for (const WindowDefinition* w : {&BaudDefinition(), &PanelDefinition(), &CycleDefinition()})
        for (const ControlDefinition& c : w->controls)
            if (c.kind == ControlKind::Label || c.kind == ControlKind::Button || c.kind == ControlKind::TextBox)
                QTest::addRow("%s %s", w->name, c.name) << w << QString::fromLatin1(c.name) << QString();
    for (const RunTimeCaption& r : RunTimeCaptions)
        QTest::addRow("%s %s \"%s\"", r.window().name, r.control, r.caption)
            << &r.window() << QString::fromLatin1(r.control) << QString::fromLatin1(r.caption);
    // Every status the drive can report, in the status box.
    QSet<QString> statuses;
    for (int reading = -1; reading < 256; ++reading) {
        const std::string_view text = kestra::StatusText(static_cast<kestra::Integer>(reading));
        statuses.insert(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    }
    for (const QString& status : statuses)
        QTest::addRow("Form2 Text2 \"%s\"", qPrintable(status)) << &PanelDefinition() << QString("Text2") << status;
}

void CaptionsFit::everyCaptionIsSeenWhole()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QString, control);
    QFETCH(QString, caption);
    DefinedWindow w(*definition);
    w.show();
    QWidget* widget = w.findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
    QVERIFY(widget != nullptr);
    if (!caption.isEmpty())
        setTextOf(widget, caption);
    const QString text = textOf(widget);
    const std::optional<Shown> shown = shownIn(widget);
    QVERIFY(shown.has_value());
    QVERIFY2(!shown->room.isEmpty(), "no room left for the caption");
    const QRect ink = inkOf(*shown, text);
    QVERIFY2(shown->room.contains(ink),
             qPrintable(QStringLiteral("\"%1\" in %2 %3pt stretch %4 inks %5,%6 %7x%8, room %9,%10 %11x%12")
                            .arg(text, QFontInfo(shown->font).family())
                            .arg(shown->font.pointSizeF())
                            .arg(shown->font.stretch())
                            .arg(ink.x())
                            .arg(ink.y())
                            .arg(ink.width())
                            .arg(ink.height())
                            .arg(shown->room.x())
                            .arg(shown->room.y())
                            .arg(shown->room.width())
                            .arg(shown->room.height())));
}

void CaptionsFit::captionsThatFitKeepTheirFont_data()
{
    QTest::addColumn<const WindowDefinition*>("definition");
    QTest::addColumn<QString>("control");
    QTest::newRow("ACCELERATION") << &PanelDefinition() << QString("Label1");
    QTest::newRow("RESET MICRO") << &PanelDefinition() << QString("Command6");
    QTest::newRow("REFRESH SCREEN") << &PanelDefinition() << QString("Command2");
    QTest::newRow("DC-link current") << &PanelDefinition() << QString("Label23");
    QTest::newRow("Temperature Limit") << &PanelDefinition() << QString("Label11");
    QTest::newRow("800ns") << &PanelDefinition() << QString("Label16");
    QTest::newRow("RUN CYCLE") << &CycleDefinition() << QString("Label1");
    QTest::newRow("GO    COM1") << &BaudDefinition() << QString("Command1");
}

void CaptionsFit::captionsThatFitKeepTheirFont()
{
    QFETCH(const WindowDefinition*, definition);
    QFETCH(QString, control);
    DefinedWindow w(*definition);
    w.show();
    QWidget* widget = w.findChild<QWidget*>(control, Qt::FindDirectChildrenOnly);
    const std::optional<Shown> shown = shownIn(widget);
    QVERIFY(shown.has_value());
    QCOMPARE(shown->font, widget->font());
}

void CaptionsFit::narrowedCaptionsStayNearTheirSize()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    auto* zero = qobject_cast<CaptionLabel*>(panel.label("Label24"));
    QVERIFY(!(zero->shownFont() == zero->font())); // "0 mA" does not fit as the table has it
    QVERIFY(zero->shownFont().pointSizeF() >= 0.75 * zero->font().pointSizeF());

    DefinedWindow cycle(CycleDefinition());
    cycle.show();
    auto* status = qobject_cast<CaptionLabel*>(cycle.label("Label1"));
    status->setText("NOT AT REST !");
    QVERIFY(!(status->shownFont() == status->font()));
    QVERIFY(status->shownFont().pointSizeF() >= 0.75 * 24);
}

// Drawn in the table's font, "0 mA" wraps and only "0" shows; whole, its "mA" reaches
// well past the zero.
void CaptionsFit::zeroMilliampsShowsWhole()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    QLabel* zero = panel.label("Label24");
    const auto [first, last] = inkColumns(zero);
    QVERIFY2(last >= 18, qPrintable(QString("ink ends at column %1").arg(last)));
    QVERIFY(first >= 0);
}

// At 24 points "NOT AT REST !" wraps after "AT" and the second line falls outside the
// label; drawn whole it stays on one line that reaches most of the way across.
void CaptionsFit::notAtRestShowsOnOneLine()
{
    DefinedWindow cycle(CycleDefinition());
    cycle.show();
    QLabel* status = cycle.label("Label1");
    status->setText("NOT AT REST !");
    const auto [first, last] = inkColumns(status);
    QVERIFY2(last > 160, qPrintable(QString("ink ends at column %1").arg(last)));
    QVERIFY(first >= 0);
}

// The credit lines lie at the windows' left edge; their first letter keeps a pixel clear
// of it, so that it is not cut by the frame.
void CaptionsFit::creditLineKeepsClearOfTheWindowEdge()
{
    for (const WindowDefinition* definition : {&PanelDefinition(), &CycleDefinition()}) {
        DefinedWindow w(*definition);
        w.show();
        QLabel* credit = w.label(definition == &PanelDefinition() ? "Label5" : "Label7");
        QCOMPARE(credit->x(), 0);
        QCOMPARE(credit->text(), QString("VELMORA"));
        const auto [first, last] = inkColumns(credit);
        QVERIFY2(first >= 1, qPrintable(QString("%1: ink starts at column %2").arg(definition->name).arg(first)));
        QVERIFY(last > first);
    }
}

void CaptionsFit::textBoxRefitsWhenItsTextChanges()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    QLineEdit* data = panel.textBox("Text3"); // 41 pixels wide
    const QFont table = data->font();
    data->setText("DAT 0-255");
    QVERIFY(!(data->font() == table));
    QVERIFY(captionFits(data->font(), data->text(), textBoxRoom(data), Qt::AlignLeft));
    const QFont narrowed = data->font();
    data->setText("7");
    QCOMPARE(data->font(), table); // a short text is back in the table's font
    data->setText("DAT 0-255");
    QCOMPARE(data->font(), narrowed); // a text shown before, in the font found for it then
    // A box with room for it: the fonts found for the narrower box do not hold.
    data->resize(data->width() * 3, data->height());
    data->setText("7");
    data->setText("DAT 0-255");
    QCOMPARE(data->font(), table);
}

// "800ns" reaches under the lock-out slider; its caption has only the uncovered part.
void CaptionsFit::roomLeavesOutWhatASliderCovers()
{
    DefinedWindow panel(PanelDefinition());
    panel.show();
    auto* label = qobject_cast<CaptionLabel*>(panel.label("Label16"));
    const QRect covered = panel.slider("Slider4")->geometry() & label->geometry();
    QVERIFY(!covered.isEmpty());
    const QRect room = label->captionRoom().translated(label->pos());
    QVERIFY(!room.intersects(covered));
    QCOMPARE(room.right() + 1, covered.left());
    QCOMPARE(room.height(), label->height());
}

// The fitted font is kept between paints; each thing it depends on, changed, fits it again.
void CaptionsFit::fittedFontFollowsSizeFontAndCaption()
{
    CaptionButton button("REFRESH SCREEN");
    QFont table = button.font();
    table.setPointSizeF(12);
    button.setFont(table);
    button.resize(73, 33);
    button.show();
    const auto fitsAsShown = [&button] {
        return captionFits(button.shownFont(), button.text(), button.captionRoom(), CaptionButton::CaptionFlags);
    };
    const QFont narrow = button.shownFont();
    QVERIFY(!(narrow == button.font()));
    QVERIFY(fitsAsShown());

    button.resize(400, 33); // room enough: the button's own font
    QCOMPARE(button.shownFont(), button.font());
    button.resize(73, 33);
    QCOMPARE(button.shownFont(), narrow);

    button.setText("EXIT"); // a short caption needs no narrowing
    QCOMPARE(button.shownFont(), button.font());
    button.setText("REFRESH SCREEN");

    QFont larger = table;
    larger.setPointSizeF(16);
    button.setFont(larger);
    QVERIFY(!(button.shownFont() == narrow));
    QCOMPARE(button.shownFont(),
             fittingFont(button.font(), button.text(), button.captionRoom(), CaptionButton::CaptionFlags));
}

QTEST_MAIN(CaptionsFit)
#include "tst_captions_fit.moc"
