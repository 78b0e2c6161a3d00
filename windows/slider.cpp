#include "windows/slider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>
#include <QWheelEvent>

namespace kestra::windows {

Slider::Slider(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setTickPosition(QSlider::TicksBelow);
    // Opaque, in the window's own background colour (the palette's Window role comes from
    // the window), so a label beneath shows only where the slider leaves it uncovered.
    setAutoFillBackground(true);
    connect(this, &QAbstractSlider::valueChanged, this, [this] {
        updateToolTip();
        // While the operator drags, the value is shown beside the thumb as it goes.
        if (isSliderDown() && !toolTip().isEmpty())
            QToolTip::showText(mapToGlobal(thumbRect().topLeft()), toolTip(), this);
    });
}

void Slider::setUp(const SliderDefinition& settings)
{
    setRange(settings.minimum, settings.maximum);
    setSingleStep(settings.step);
    setPageStep(settings.page);
    setTickInterval(settings.tickEvery);
    QSlider::setValue(settings.initial);
    resting_ = value();
}

int Slider::Value() const { return value(); }

void Slider::setValue(int position) { QSlider::setValue(position); }

void Slider::settle(int position)
{
    note_.clear();
    QSlider::setValue(position);
    resting_ = value();
    updateToolTip();
}

void Slider::returnToRest()
{
    QSlider::setValue(resting_);
    updateToolTip();
}

void Slider::setPositionWords(std::function<QString(int)> words)
{
    words_ = std::move(words);
    updateToolTip();
}

void Slider::setNote(const QString& note)
{
    note_ = note;
    updateToolTip();
}

void Slider::updateToolTip()
{
    QStringList lines;
    if (words_)
        lines << words_(value());
    if (!note_.isEmpty())
        lines << note_;
    if (readBackFailed_)
        lines << failure_;
    setToolTip(lines.join('\n'));
}

void Slider::markFailedReadBack(const QString& explanation)
{
    readBackFailed_ = true;
    failure_ = explanation;
    updateToolTip();
    update();
}

void Slider::clearFailedReadBack()
{
    if (!readBackFailed_)
        return;
    readBackFailed_ = false;
    failure_.clear();
    updateToolTip();
    update();
}

bool Slider::readBackFailed() const { return readBackFailed_; }

void Slider::paintEvent(QPaintEvent* event)
{
    QSlider::paintEvent(event);
    if (!readBackFailed_)
        return;
    // The warning colour is the same on every desktop palette.
    const QColor FailedReadBackColour(200, 0, 0);
    QPainter painter(this);
    constexpr int FrameWidth = 2;
    painter.setPen(QPen(FailedReadBackColour, FrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(FrameWidth / 2.0, FrameWidth / 2.0, -FrameWidth / 2.0, -FrameWidth / 2.0));
    // The thumb is marked too: it rests where the operator put it, at a value the drive did not confirm.
    const QRect thumb = thumbRect();
    painter.drawRect(QRectF(thumb).adjusted(0.5, 0.5, -0.5, -0.5));
}

QRect Slider::thumbRect() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

void Slider::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept(); // other buttons do nothing, whatever the style would make of them
        return;
    }
    mousePressed_ = true;
    const QRect thumb = thumbRect();
    if (thumb.contains(event->position().toPoint())) {
        QSlider::mousePressEvent(event); // starts the drag
        return;
    }
    event->accept();
    const bool leftOfThumb = event->position().x() < thumb.center().x();
    const bool towardsMinimum = leftOfThumb != isRightToLeft();
    triggerAction(towardsMinimum ? SliderPageStepSub : SliderPageStepAdd);
}

void Slider::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QSlider::mouseReleaseEvent(event); // ends a drag, so the thumb is at its last place
    if (mousePressed_) {
        mousePressed_ = false;
        emit Click();
    }
}

bool Slider::movesThumb(int key)
{
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

void Slider::keyPressEvent(QKeyEvent* event)
{
    if (movesThumb(event->key()))
        keyPressed_ = true;
    QSlider::keyPressEvent(event);
}

void Slider::keyReleaseEvent(QKeyEvent* event)
{
    if (!movesThumb(event->key())) {
        QSlider::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // An auto-repeated key arrives as press and release pairs; only the operator's own
    // release ends the move.
    if (event->isAutoRepeat() || !keyPressed_)
        return;
    keyPressed_ = false;
    emit Click();
}

void Slider::wheelEvent(QWheelEvent* event) { event->ignore(); }

} // namespace kestra::windows
