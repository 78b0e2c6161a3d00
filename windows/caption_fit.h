#pragma once

#include <QFont>
#include <QHash>
#include <QRect>
#include <QString>

class QLineEdit;
class QWidget;

namespace kestra::windows {

// The tables were laid out for a narrower face than the one this machine may offer in its
// place. A caption that does not fit its control in the font it was given is shown in a
// narrower version of that font, so that it is seen whole; a caption that fits keeps its
// font.

// Whether `caption`, laid out in `font` with the text flags `flags` (alignment, word
// wrap) inside `room`, lies wholly inside it: no line wider than the room, no line
// below it.
bool captionFits(const QFont& font, const QString& caption, const QRect& room, int flags);

// `font` when the caption fits in it; otherwise the first that fits of: the same face
// slightly condensed, the narrow face of the same size, the narrow face a little smaller
// (down to three quarters of the size). When none fits, the smallest of them.
QFont fittingFont(const QFont& font, const QString& caption, const QRect& room, int flags);

// fittingFont() kept: a caption is measured in up to nine fonts to fit it, too much
// to do at every paint, and a readout shows the same few texts again and again. The
// fonts found stand for each caption until the font, room or flags asked about differ
// from those they were found for.
class FittedFont {
public:
    const QFont& of(const QFont& font, const QString& caption, const QRect& room, int flags);

private:
    // Enough for the texts a readout cycles through; more are measured afresh.
    static constexpr qsizetype Remembered = 64;
    QFont font_;
    QRect room_;
    int flags_ = 0;
    QHash<QString, QFont> fitted_;
};

// The part of a label the operator sees, in its own coordinates: its box without the
// strips that controls lying above it cover, inside its window, and a pixel clear of the
// window's left and right edges (a glyph touching the frame looks cut).
QRect uncoveredRoom(const QWidget* label);

// The room a text box gives its line of text, in its own coordinates.
QRect textBoxRoom(const QLineEdit* box);

// Keeps a text box's text whole: whenever its text changes it is shown in the font that
// fits it, starting from `font` (the box's font from its table) each time.
void keepTextBoxTextWhole(QLineEdit* box, const QFont& font);

} // namespace kestra::windows
