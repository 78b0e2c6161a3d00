/*
 * Paints a push button in two passes: the style draws the button with no text, then the caption is
 * drawn over it, wrapped and in a font chosen to fit.
 */
#include "windows/caption_button.h"

#include "windows/caption_fit.h"

#include <QStyleOptionButton>
#include <QStylePainter>

namespace kestra::windows {

CaptionButton::CaptionButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

QRect CaptionButton::captionRoom() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    return style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
}

QFont CaptionButton::shownFont() const { return fitted_.of(font(), text(), captionRoom(), CaptionFlags); }

void CaptionButton::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Kept before the option's text is cleared, for the second pass.
    const QString caption = option.text;
    option.text.clear(); // the style draws the button, the caption is drawn wrapped below
    painter.drawControl(QStyle::CE_PushButton, option);

    QRect room = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // The font is fitted before the room is shifted below. The cache is dropped when the room
    // changes, even in position alone, so fitting afterwards could fit anew on a press and again
    // on release.
    painter.setFont(fitted_.of(font(), caption, room, CaptionFlags));
    if (isDown()) // the caption moves with a pressed button, as the style's own would
        room.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    painter.drawItemText(room, CaptionFlags, option.palette, isEnabled(), caption, QPalette::ButtonText);
}

} // namespace kestra::windows
