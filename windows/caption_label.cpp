#include "windows/caption_label.h"

#include "windows/caption_fit.h"

#include <QPainter>
#include <QStyle>

namespace kestra::windows {

CaptionLabel::CaptionLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(true); // wraps at blanks; what does not fit the box is clipped
}

QRect CaptionLabel::captionRoom() const { return uncoveredRoom(this); }

int CaptionLabel::captionFlags() const
{
    return static_cast<int>(QStyle::visualAlignment(layoutDirection(), alignment())) |
           (wordWrap() ? Qt::TextWordWrap : 0);
}

QFont CaptionLabel::shownFont() const { return fitted_.of(font(), text(), captionRoom(), captionFlags()); }

void CaptionLabel::paintEvent(QPaintEvent*)
{
    // The background is filled already; only the caption is drawn here.
    QPainter painter(this);
    const QRect room = captionRoom();
    painter.setFont(fitted_.of(font(), text(), room, captionFlags()));
    painter.setClipRect(room);
    style()->drawItemText(&painter, room, captionFlags(), palette(), isEnabled(), text(), foregroundRole());
}

} // namespace kestra::windows
