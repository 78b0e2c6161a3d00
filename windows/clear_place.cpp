/*
 * Finds the rectangle a window takes up on screen, frame included, and a free spot beside the
 * given windows for another one.
 */
#include "windows/clear_place.h"

#include <QWidget>

namespace kestra::windows {

QRect frameOf(const QWidget* window)
{
    const QRect frame = window->frameGeometry();
    const QRect client = window->geometry();
    // Only the frame's thickness comes from the stored geometry: a client left of 108 in a frame
    // left of 100 gives 8, wherever the window has moved since.
    const QMargins margins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    return QRect(window->mapToGlobal(QPoint(0, 0)), window->size()).marginsAdded(margins);
}

std::optional<QPoint> placeClearOf(QSize size, const QList<QRect>& windows, const QRect& screenArea)
{
    auto clear = [&](const QRect& r) {
        for (const QRect& w : windows)
            if (w.intersects(r))
                return false;
        return screenArea.contains(r);
    };
    for (const QRect& w : windows) {
        const QPoint candidates[] = {
            {w.left(), w.bottom() + PlaceGap},
            {w.left(), w.top() - PlaceGap - size.height()},
            {w.right() + PlaceGap, w.top()},
            {w.left() - PlaceGap - size.width(), w.top()},
        };
        for (const QPoint& p : candidates)
            if (clear(QRect(p, size)))
                return p;
    }
    // Also reached with an empty list, since candidates come only from the windows given.
    return std::nullopt;
}

} // namespace kestra::windows
