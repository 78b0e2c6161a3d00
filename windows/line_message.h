#pragma once
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace kestra::windows {

// The message that tells the operator how the line stands: beside the panel
// rather than over its buttons, clear of the cycle window too, never taking
// the operator's next click. One at a time; closing it is the operator's.
class LineMessage {
public:
    explicit LineMessage(QWidget& panel) : panel_(panel) {}

    // Shows `text`, opening the message if it is closed.
    void tell(const QString& text);
    // Replaces the text of a message on the screen; a closed one stays closed.
    void update(const QString& text);
    // The message stays clear of this window too (the cycle window), and moves when it would be covered.
    void keepClearOf(QWidget* window) { beside_ = window; }
    void place();

private:
    QWidget& panel_;
    QPointer<QMessageBox> box_;
    QPointer<QWidget> beside_;
};

} // namespace kestra::windows
