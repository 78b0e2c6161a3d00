#pragma once

#include "windows/window_definition.h"

#include <QSlider>

#include <functional>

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
//
// The program settles the thumb where it is to rest (the drive's read-back, or what was
// sent when the read-back failed); an operator's move that went nowhere puts it back
// there. The tooltip says in the drive's units what the thumb stands at, and follows it
// while it is dragged.
class Slider : public QSlider {
    Q_OBJECT

public:
    explicit Slider(QWidget* parent = nullptr);

    // Range, steps, page and ticks from a window table; the thumb goes to the initial
    // position.
    void setUp(const SliderDefinition& settings);

    int Value() const;
    void setValue(int position);

    // Puts the thumb at `position` as the place it rests at.
    void settle(int position);
    // Puts the thumb back where it last rested.
    void returnToRest();
    int restingPosition() const { return resting_; }

    // What a position stands for, in the drive's units, for the tooltip.
    void setPositionWords(std::function<QString(int position)> words);

    // The thumb does not show what the drive holds; `explanation` says why.
    void markFailedReadBack(const QString& explanation);
    void clearFailedReadBack();
    bool readBackFailed() const;
    // A note after the value in the tooltip (nothing was sent, say), until the next settle.
    void setNote(const QString& note);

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
    void updateToolTip();
    static bool movesThumb(int key);

    bool mousePressed_ = false;
    bool keyPressed_ = false;
    bool readBackFailed_ = false;
    int resting_ = 0;
    std::function<QString(int)> words_;
    QString failure_;
    QString note_;
};

} // namespace kestra::windows
