#include "windows/text_box_style.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

namespace kestra::windows {

namespace {

// The plain style, with a text box's panel (its frame and inside) drawn once
// for each size and look and then copied: a reading repaints only the text's
// part of its box, but the panel's lines are worked out whole at every paint.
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
        const QString key = QStringLiteral("kestra-text-box-%1x%2-%3-%4-%5-%6")
                                .arg(option->rect.width())
                                .arg(option->rect.height())
                                .arg(option->palette.cacheKey())
                                .arg(static_cast<int>(option->state))
                                .arg(frame != nullptr ? frame->lineWidth : -1)
                                .arg(ratio);
        QPixmap panel;
        if (!QPixmapCache::find(key, &panel)) {
            panel = QPixmap(option->rect.size() * ratio);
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
            p.end();
            QPixmapCache::insert(key, panel);
        }
        painter->drawPixmap(option->rect.topLeft(), panel);
    }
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
    if (QStyle* style = plainStyle())
        box->setStyle(style);
}

} // namespace kestra::windows
