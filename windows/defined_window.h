#pragma once

#include "windows/slider.h"
#include "windows/system_colour.h"
#include "windows/window_definition.h"

// The controls' own classes, for the windows that use them.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace kestra::windows {

// A top-level window built from its table: every control at its place, with its font,
// colours and place in the focus order; the table's lines and rectangles are painted on
// the window's own surface, beneath every control. Holds no behaviour: windows that act
// derive from it and connect to its controls.
//
// The definition must outlive the window (the tables are static).
class DefinedWindow : public QWidget {
    Q_OBJECT

public:
    explicit DefinedWindow(const WindowDefinition& definition, QWidget* parent = nullptr);

    // The control of that name; a name the table does not hold is a programming error
    // and ends the program. Windows that act find their controls once, as they are
    // built, into named members, so a wrong name ends the first window built.
    QPushButton* button(const char* name) const;
    QLineEdit* textBox(const char* name) const;
    QLabel* label(const char* name) const;
    Slider* slider(const char* name) const;

    void setBackground(SystemColour c);
    SystemColour background() const;

    // Puts the client area at the window's first place on the screen.
    void placeAtFirstPosition();

    const WindowDefinition& definition() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    template <typename Widget>
    Widget* control(const char* name) const;

    void build();
    QWidget* create(const ControlDefinition& c);
    void applyColours();
    void chainFocusOrder();

    const WindowDefinition& definition_;
    SystemColour background_;
};

} // namespace kestra::windows
