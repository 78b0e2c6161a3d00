#pragma once

#include "windows/caption_fit.h"

#include <QLabel>

namespace kestra::windows {

// A label of a window table. Its caption wraps at blanks inside the box and is drawn in
// the part of the box no control above it covers; where the caption is wider than that
// in the label's font, it is drawn in a narrower version of the font, chosen again
// whenever the caption, the font or the room changes, so a caption set at run time fits
// as well as the table's own.
class CaptionLabel : public QLabel {
    Q_OBJECT

public:
    explicit CaptionLabel(const QString& caption, QWidget* parent = nullptr);

    // Where the caption is drawn, in the label's coordinates, and how.
    QRect captionRoom() const;
    int captionFlags() const;
    // The font the caption is drawn in: the label's own when the caption fits in it.
    QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable FittedFont fitted_;
};

} // namespace kestra::windows
