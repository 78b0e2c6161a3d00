#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace kestra::windows {

// Where a window really is, frame included: its geometry may not yet have caught up
// with where the window system put it.
QRect frameOf(const QWidget* window);

// The room left between a placed window and the one it stands beside.
inline constexpr int PlaceGap = 8;

// Where a window of `size` stands clear of all `windows` and inside `screenArea`: below
// one of them, else above, right or left of it, the first window's sides tried first.
// Nothing when no such place is clear of them all.
std::optional<QPoint> placeClearOf(QSize size, const QList<QRect>& windows, const QRect& screenArea);

} // namespace kestra::windows
