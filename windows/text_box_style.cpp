#include "windows/text_box_style.h"

#include <QApplication>
#include <QHash>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace kestra::windows {

namespace {

// What a text box's panel looks like: one drawing serves every box alike.
struct PanelLook {
    int width, height;
    qint64 palette;
    int state, lineWidth;
    qreal ratio;
    bool operator==(const PanelLook&) const = default;
};

size_t qHash(const PanelLook& look, size_t seed = 0)
{
    return qHashMulti(seed, look.width, look.height, look.palette, look.state, look.lineWidth, look.ratio);
}

// The plain style, with a text box's panel (its frame and inside) drawn once
// for each size and look and then copied: a reading repaints only the text's
// part of its box, but the panel's lines are worked out whole at every paint.
// The drawings are looked up by their look itself, several times a second
// during a run, where a key spelt out as text cost more than the copy.
class PlainTextBoxStyle : public QProxyStyle {
public:
    explicit PlainTextBoxStyle(QStyle* plain) : QProxyStyle(plain) {}

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_PanelLineEdit || widget == nullptr || option->rect.isEmpty()) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const qreal ratio = widget->devicePixelRatioF();
        const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
        const PanelLook look{option->rect.width(),
                             option->rect.height(),
                             option->palette.cacheKey(),
                             static_cast<int>(option->state),
                             frame != nullptr ? frame->lineWidth : -1,
                             ratio};
        auto found = panels_.constFind(look);
        if (found == panels_.constEnd()) {
            // Looks come and go with the windows' colours: a few dozen at most in use.
            if (panels_.size() >= MaxLooks)
                panels_.clear();
            found = panels_.insert(look, drawnPanel(element, option, frame, widget, ratio));
        }
        painter->drawPixmap(option->rect.topLeft(), *found);
    }

private:
    static constexpr qsizetype MaxLooks = 64;

    QPixmap drawnPanel(PrimitiveElement element, const QStyleOption* option, const QStyleOptionFrame* frame,
                       const QWidget* widget, qreal ratio) const
    {
        QPixmap panel(option->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        QPainter p(&panel);
        QStyleOptionFrame copy;
        if (frame != nullptr)
            copy = *frame;
        else
            static_cast<QStyleOption&>(copy) = *option;
        copy.rect = QRect(QPoint(0, 0), option->rect.size());
        QProxyStyle::drawPrimitive(element, &copy, &p, widget);
        return panel;
    }

    mutable QHash<PanelLook, QPixmap> panels_;
};

// One style for every box, kept by the application; none where Qt lacks it, and the
// box keeps the application's style.
QStyle* plainStyle()
{
    static QPointer<QStyle> style;
    if (style.isNull() && qApp != nullptr) {
        if (QStyle* plain = QStyleFactory::create(QStringLiteral("Windows"))) {
            style = new PlainTextBoxStyle(plain);
            style->setParent(qApp);
        }
    }
    return style.data();
}

} // namespace

void drawAsPlainTextBox(QLineEdit* box)
{
    if (QStyle* style = plainStyle()) {
        box->setStyle(style);
        // The plain panel fills the whole box, frame and inside: what lies
        // under it (the cycle window's drawing) need not be painted first
        // whenever a reading changes the box's text.
        box->setAttribute(Qt::WA_OpaquePaintEvent);
    }
}

} // namespace kestra::windows
