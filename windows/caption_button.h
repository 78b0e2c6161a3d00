#pragma once

#include "windows/caption_fit.h"

#include <QPushButton>

namespace kestra::windows {

// A push button whose caption wraps at blanks onto further lines when it is wider than
// the button, as the narrow panel buttons need ("REFRESH SCREEN" in a 73-pixel button).
// A caption that still does not fit is drawn in a narrower version of the button's font,
// chosen again whenever the caption, the font or the size changes, so captions set at run
// time fit too.
class CaptionButton : public QPushButton {
    Q_OBJECT

public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

    // Where the caption is drawn, in the button's coordinates (when not pressed), and how.
    QRect captionRoom() const;
    static constexpr int CaptionFlags = Qt::AlignCenter | Qt::TextWordWrap;
    // The font the caption is drawn in: the button's own when the caption fits in it.
    QFont shownFont() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    mutable FittedFont fitted_;
};

} // namespace kestra::windows
