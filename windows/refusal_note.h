#pragma once
#include "drive/typed_register.h"

#include <QPointer>
#include <QString>

class QLabel;
class QLineEdit;
class QWidget;

namespace kestra::windows {

struct PanelControls;

// The red words in the free strip under the panel's address and data boxes, with their
// tooltip, and the red marks on a refused box. What was typed is never overwritten: a
// refusal written into a box would be taken for a number by the next click.
class RefusalNote {
public:
    RefusalNote(QWidget& panel, const PanelControls& controls);

    // Nothing was sent for what was typed: the refused box turns red and explains
    // itself, and the note says what was wrong.
    void showRefusal(TypedRefusal refusal);
    // A slider moved while the line is lost: the note says nothing was sent, and why.
    void showNotSent();
    static inline const QString NotSentWhy = QStringLiteral(
        "Nothing was sent: the line to the drive is lost. The thumb is back where the drive's value was last shown.");
    // The note and the box's marks go.
    void clear();
    // The note goes if it says a slider's move was not sent.
    void clearNotSent();

private:
    void showNote(const QString& note, const QString& why);

    QWidget& panel_;
    const PanelControls& controls_;
    QPointer<QLabel> note_;
    QPointer<QLineEdit> refusedBox_;
    bool notSentShown_ = false;
};

} // namespace kestra::windows
