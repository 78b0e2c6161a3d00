#pragma once

#include <QPushButton>

namespace kestra::windows {

// A push button whose caption wraps at blanks onto further lines when it is wider than
// the button, as the narrow panel buttons need ("REFRESH SCREEN" in a 73-pixel button).
class CaptionButton : public QPushButton {
    Q_OBJECT

public:
    explicit CaptionButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kestra::windows
