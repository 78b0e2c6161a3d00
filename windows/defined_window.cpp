#include "windows/defined_window.h"

#include "windows/caption_button.h"
#include "windows/caption_fit.h"
#include "windows/caption_label.h"
#include "windows/fonts.h"
#include "windows/text_box_style.h"
#include "windows/twips.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <optional>
#include <vector>

namespace kestra::windows {

namespace {

QRect pixelRect(const ControlDefinition& c)
{
    return {twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.width), twipsToPixels(c.height)};
}

// Where a drawn shape (a line, a rectangle) lies; nothing for a control.
QRect shapeArea(const ControlDefinition& c)
{
    if (c.kind == ControlKind::Line) {
        const QPoint from(twipsToPixels(c.left), twipsToPixels(c.top));
        const QPoint to(twipsToPixels(c.left + c.width), twipsToPixels(c.top + c.height));
        // A pixel round the line's ends, whichever way it runs.
        return QRect(from, to).normalized().adjusted(-1, -1, 1, 1);
    }
    if (c.kind == ControlKind::Rectangle)
        return pixelRect(c);
    return {};
}

bool takesFocus(ControlKind kind)
{
    return kind == ControlKind::Button || kind == ControlKind::TextBox || kind == ControlKind::Slider;
}

// Labels lie beneath the controls that overlap them; lines and rectangles lie beneath
// everything, being painted on the window itself.
bool liesUnderneath(ControlKind kind) { return kind == ControlKind::Label; }

Qt::Alignment alignmentOf(const ControlDefinition& c)
{
    const Qt::Alignment horizontal = c.alignment == Alignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    // A label's caption starts at the top of its box; a text box centres its line.
    return horizontal | (c.kind == ControlKind::Label ? Qt::AlignTop : Qt::AlignVCenter);
}

QString accessibleNameOf(const WindowDefinition& window, const ControlDefinition& c)
{
    if (c.namedBy != nullptr) {
        if (const ControlDefinition* namer = window.find(c.namedBy))
            return QString::fromLatin1(namer->caption);
    }
    if (c.kind == ControlKind::Button || c.kind == ControlKind::Label)
        return QString::fromLatin1(c.caption);
    return QString::fromLatin1(c.name);
}

Qt::WindowFlags flagsFor(Frame frame)
{
    const Qt::WindowFlags common = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                   Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
    return frame == Frame::FixedDialog ? common : common | Qt::WindowMinMaxButtonsHint;
}

} // namespace

DefinedWindow::DefinedWindow(const WindowDefinition& definition, QWidget* parent)
    : QWidget(parent, flagsFor(definition.frame)), definition_(definition), background_(definition.background)
{
    build();
}

void DefinedWindow::build()
{
    setObjectName(QString::fromLatin1(definition_.name));
    setWindowTitle(QString::fromLatin1(definition_.caption));
    setAccessibleName(QString::fromLatin1(definition_.caption));
    setFont(fontFor(StandardFont));
    const QSize client(twipsToPixels(definition_.clientWidth), twipsToPixels(definition_.clientHeight));
    if (definition_.frame == Frame::FixedDialog)
        setFixedSize(client);
    else
        resize(client);

    // Widgets created later are drawn above earlier ones.
    for (const ControlDefinition& c : definition_.controls)
        if (liesUnderneath(c.kind))
            create(c);
    for (const ControlDefinition& c : definition_.controls)
        if (!liesUnderneath(c.kind))
            create(c);

    applyColours();
    chainFocusOrder();
}

QWidget* DefinedWindow::create(const ControlDefinition& c)
{
    QWidget* widget = nullptr;
    switch (c.kind) {
    case ControlKind::Button: {
        auto* b = new CaptionButton(QString::fromLatin1(c.caption), this);
        b->setAutoDefault(false);
        widget = b;
        break;
    }
    case ControlKind::TextBox: {
        auto* t = new QLineEdit(QString::fromLatin1(c.caption), this);
        t->setAlignment(alignmentOf(c));
        // Opaque, so that a new reading repaints the box alone: without a background of
        // its own, the window and every control its frame overlaps by a pixel would be
        // painted beneath it again. The box fills its inside itself, and its plain frame
        // leaves nothing of the window to show through.
        t->setBackgroundRole(QPalette::Window);
        t->setAutoFillBackground(true);
        drawAsPlainTextBox(t);
        widget = t;
        break;
    }
    case ControlKind::Label: {
        auto* l = new CaptionLabel(QString::fromLatin1(c.caption), this);
        l->setAlignment(alignmentOf(c));
        l->setAutoFillBackground(true);
        widget = l;
        break;
    }
    case ControlKind::Slider: {
        auto* s = new Slider(this);
        s->setUp(c.slider);
        widget = s;
        break;
    }
    case ControlKind::Rectangle:
    case ControlKind::Line:
        return nullptr; // painted by paintEvent
    }
    widget->setObjectName(QString::fromLatin1(c.name));
    widget->setAccessibleName(accessibleNameOf(definition_, c));
    widget->setFont(fontFor(c.font));
    widget->setFocusPolicy(takesFocus(c.kind) ? Qt::StrongFocus : Qt::NoFocus);
    if (c.pointer == MousePointer::NoDrop)
        widget->setCursor(Qt::ForbiddenCursor);
    widget->setGeometry(pixelRect(c));
    // Labels and buttons fit their captions as they paint; a text box changes its font.
    if (auto* box = qobject_cast<QLineEdit*>(widget))
        keepTextBoxTextWhole(box, fontFor(c.font));
    return widget;
}

void DefinedWindow::chainFocusOrder()
{
    std::vector<const ControlDefinition*> order;
    for (const ControlDefinition& c : definition_.controls)
        if (takesFocus(c.kind))
            order.push_back(&c);
    std::ranges::stable_sort(order, {}, &ControlDefinition::tabOrder);
    if (order.empty())
        return;

    QWidget* previous = nullptr;
    for (const ControlDefinition* c : order) {
        QWidget* current = control<QWidget>(c->name);
        if (previous != nullptr)
            setTabOrder(previous, current);
        previous = current;
    }
    // Given before the window is shown, the focus is taken up when it first becomes active.
    control<QWidget>(order.front()->name)->setFocus(Qt::OtherFocusReason);
}

void DefinedWindow::applyColours()
{
    QPalette own = palette();
    own.setColor(QPalette::Window, systemColour(background_));
    setPalette(own);
    setAutoFillBackground(true);

    for (const ControlDefinition& c : definition_.controls) {
        if (c.kind != ControlKind::Label && c.kind != ControlKind::TextBox)
            continue;
        QWidget* widget = control<QWidget>(c.name);
        const bool label = c.kind == ControlKind::Label;
        QPalette p = widget->palette();
        if (c.background)
            p.setColor(label ? QPalette::Window : QPalette::Base, systemColour(*c.background));
        if (c.foreground)
            p.setColor(label ? QPalette::WindowText : QPalette::Text, systemColour(*c.foreground));
        widget->setPalette(p);
    }
    update();
}

void DefinedWindow::changeEvent(QEvent* event)
{
    // The system colours follow the desktop; fetch them again when it changes its palette.
    if (event->type() == QEvent::ApplicationPaletteChange)
        applyColours();
    QWidget::changeEvent(event);
}

void DefinedWindow::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    // A repaint of a small part (a phase's mark: a frame's border) draws only
    // what lies there, not all that lies within the part's bounds.
    const QRegion& area = event->region();
    for (const ControlDefinition& c : definition_.controls) {
        if (!area.intersects(shapeArea(c)))
            continue;
        const Qt::PenStyle style = c.lineStyle == LineStyle::Dotted ? Qt::DotLine : Qt::SolidLine;
        // Width 0 is Qt's thin one-pixel pen at every scale.
        const QColor ink = c.foreground ? systemColour(*c.foreground) : QColor(Qt::black);
        if (c.kind == ControlKind::Line) {
            painter.setPen(QPen(ink, 0, style));
            painter.drawLine(twipsToPixels(c.left), twipsToPixels(c.top), twipsToPixels(c.left + c.width),
                             twipsToPixels(c.top + c.height));
        } else if (c.kind == ControlKind::Rectangle) {
            const QRect box = pixelRect(c);
            const std::optional<QColor> fill =
                c.fill ? std::optional(QColor(c.fill->red, c.fill->green, c.fill->blue)) : std::nullopt;
            // The outline lies inside the rectangle's box. A solid one is four
            // strips of a pixel over the fill: filled, they cost a fraction of a
            // stroke clipped to a repaint's parts, and no transparent brush is
            // blended over every pixel inside.
            if (style == Qt::SolidLine) {
                if (fill)
                    painter.fillRect(box, *fill);
                for (const QRect& edge :
                     {QRect(box.topLeft(), QSize(box.width(), 1)), QRect(box.bottomLeft(), QSize(box.width(), 1)),
                      QRect(box.topLeft(), QSize(1, box.height())), QRect(box.topRight(), QSize(1, box.height()))})
                    painter.fillRect(edge, ink);
            } else {
                painter.setPen(QPen(ink, 0, style));
                painter.setBrush(fill ? QBrush(*fill) : QBrush(Qt::NoBrush));
                painter.drawRect(box.adjusted(0, 0, -1, -1));
            }
        }
    }
}

template <typename Widget>
Widget* DefinedWindow::control(const char* name) const
{
    auto* widget = findChild<Widget*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    if (widget == nullptr)
        qFatal("window %s has no control %s of that kind", definition_.name, name);
    return widget;
}

QPushButton* DefinedWindow::button(const char* name) const { return control<QPushButton>(name); }

QLineEdit* DefinedWindow::textBox(const char* name) const { return control<QLineEdit>(name); }

QLabel* DefinedWindow::label(const char* name) const { return control<QLabel>(name); }

Slider* DefinedWindow::slider(const char* name) const { return control<Slider>(name); }

void DefinedWindow::setBackground(SystemColour c)
{
    background_ = c;
    applyColours();
}

SystemColour DefinedWindow::background() const { return background_; }

void DefinedWindow::placeAtFirstPosition()
{
    const QScreen* where = screen();
    const QPoint origin = where != nullptr ? where->geometry().topLeft() : QPoint(0, 0);
    const QPoint client = origin + QPoint(twipsToPixels(definition_.firstLeft), twipsToPixels(definition_.firstTop));
    // A top-level's geometry is that of its client area; the frame goes round it.
    setGeometry(QRect(client, size()));
}

const WindowDefinition& DefinedWindow::definition() const { return definition_; }

} // namespace kestra::windows
