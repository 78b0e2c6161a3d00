#include "windows/caption_button.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kestra::windows {

CaptionButton::CaptionButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent)
{
}

void CaptionButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const QString caption = option.text;
    option.text.clear(); // the style draws the button, the caption is drawn wrapped below
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (isDown()) // the caption moves with a pressed button, as the style's own would
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.drawItemText(room, Qt::AlignCenter | Qt::TextWordWrap, option.palette, isEnabled(),
                         caption, QPalette::ButtonText);
}

} // namespace kestra::windows
