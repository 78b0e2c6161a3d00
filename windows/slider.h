#pragma once

#include "windows/window_definition.h"

#include <QSlider>

namespace kestra::windows {

// A horizontal slider that tells the program when the operator has finished moving it.
//
// Click is raised once the operator lets go: on the mouse release after a press on the
// slider (a click on the track, or a drag of the thumb), and on the release of a movement
// key (arrows, Page Up, Page Down, Home, End), never on an auto-repeated key. The thumb
// already rests at its new place when Click is raised, so the handler reads the new
// position. Raising it on every key release, not only on the first press, means the thumb
// never rests on a position the handler has not seen; the mouse wheel is not used, for the
// same reason.
//
// A click on the track beside the thumb moves it one page towards the click, whatever the
// style's own choice for that button would be.
//
// setValue from code raises no Click. A position outside the range leaves the thumb at the
// nearest end.
//
// The slider is painted on the window's background, so it covers whatever lies beneath it
// (the end labels reach under the track). A failed read-back is marked on the slider
// itself: a frame round it and a tooltip saying what the drive answered, until the next
// good read-back.
class Slider : public QSlider {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    // Range, steps, page and ticks from a window table; the thumb goes to the initial
    // position.
    void setUp(const SliderDefinition& settings);

    int Value() const;
    void setValue(int position);

    // The thumb does not show what the drive holds; `explanation` says why.
    void markFailedReadBack(const QString& explanation);
    void clearFailedReadBack();
    bool readBackFailed() const;

signals:
    void Click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRect thumbRect() const;
    static bool movesThumb(int key);

    bool mousePressed_ = false;
    bool keyPressed_ = false;
    bool readBackFailed_ = false;
};

} // namespace kestra::windows
