#include "windows/line_message.h"

#include "windows/clear_place.h"

#include <QScreen>

#include <algorithm>
#include <optional>

namespace kestra::windows {

void LineMessage::update(const QString& text)
{
    if (box_ && box_->isVisible())
        box_->setText(text);
}

void LineMessage::tell(const QString& text)
{
    if (!box_) {
        box_ = new QMessageBox(QMessageBox::Warning, panel_.windowTitle(), text, QMessageBox::Ok, &panel_);
        box_->setObjectName("LineLost");
        box_->setAttribute(Qt::WA_DeleteOnClose);
        // The operator's next click belongs to the panel.
        box_->setAttribute(Qt::WA_ShowWithoutActivating);
        box_->setModal(false);
    }
    box_->setText(text);
    box_->adjustSize();
    place();
    box_->show();
}

void LineMessage::place()
{
    if (!box_)
        return;
    // Below a window, else above, right or left of it, the panel first: never over the
    // panel's buttons nor over the cycle window.
    QList<QRect> windows{frameOf(&panel_)};
    if (beside_ && beside_->isVisible())
        windows << frameOf(beside_);
    // A message on the screen already has its real size, frame included; a new one
    // its size hint and room for the frame.
    QSize size = box_->sizeHint() + QSize(16, 48);
    if (box_->isVisible())
        size = size.expandedTo(box_->frameGeometry().size());
    const QRect panel = windows.front();
    const QRect screenArea =
        panel_.screen() ? panel_.screen()->availableGeometry() : QRect(panel.topLeft(), panel.size() * 3);
    const std::optional<QPoint> clear = placeClearOf(size, windows, screenArea);
    QPoint where = clear.value_or(QPoint(panel.left(), panel.bottom() + PlaceGap));
    if (!clear) {
        // No room clear of both on this screen: below the panel, kept on the screen and
        // above the program's windows, so the cycle window cannot cover it.
        where.setY(std::min(where.y(), screenArea.bottom() - size.height()));
        if (!box_->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            const bool shown = box_->isVisible();
            box_->setWindowFlag(Qt::WindowStaysOnTopHint, true);
            if (shown)
                box_->show();
        }
    }
    box_->move(where);
    if (box_->isVisible())
        box_->raise();
}

} // namespace kestra::windows
