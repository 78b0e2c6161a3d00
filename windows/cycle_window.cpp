#include "windows/cycle_window.h"

#include "cycle/cycle_settings.h"
#include "windows/explained_text.h"
#include "windows/panel_sliders.h"
#include "windows/panel_window.h"
#include "windows/twips.h"
#include "windows/window_tables.h"

#include <QCloseEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace kestra::cycle {

namespace {

// The status label's captions that say why a run ended, and what they mean;
// every other caption has no tooltip, so none outlives its caption.
struct CaptionExplained {
    const QString& caption;
    const char* why;
};

const CaptionExplained Explanations[] = {
    {CycleSequencer::NotAtRestCaption,
     "The drive did not report that it had slowed down or come to rest; the direction was left as it was."},
    {CycleSequencer::DriveOffCaption, "The drive was off, so no cycle ran: TURN ON on the panel, then RUN."},
    {CycleSequencer::LineLostCaption, "The line to the drive was lost; the run ended at once."},
    {CycleWindow::RefusedCaption, "A run is already in progress; stop it with STOP AND EXIT first."},
    {CycleWindow::NoAnswerCaption,
     "The drive does not answer the run's reads. The run waits for an answer: a slow-down at most 10 s, the "
     "check for rest at most 60 s; then it ends with NOT AT REST ! and the direction left as it was."},
};

QString explanationOf(const QString& caption)
{
    for (const auto& e : Explanations)
        if (e.caption == caption)
            return QString::fromLatin1(e.why);
    for (int phase = 1; phase <= 4; ++phase)
        if (caption == CycleSequencer::TooLongCaption(phase))
            return QStringLiteral("t%1 is longer than the phase timer can time: phase times are at most %2 s. "
                                  "Nothing more was sent for it; shorten it and click RUN.")
                .arg(phase)
                .arg(LongestPhaseMs / 1000.0, 0, 'f', 3);
    return {};
}

// Each phase's part of the profile drawing, in twips: from its dotted line (or the
// axis's start) to the next, above the time axis, where the running phases' blocks stand.
struct PhaseSpan {
    int left, right;
};
constexpr PhaseSpan PhaseSpans[] = {{120, 1800}, {1800, 3840}, {3840, 6000}, {6000, 8040}};
constexpr int ProfileTop = 60, TimeAxis = 960;
// The running phase's frame, in pixels along the inside of its area, and the bar
// on the time axis under it, reaching this far below the area.
constexpr int FrameWidth = 2, BarBelow = 2;

} // namespace

CycleWindow::Controls CycleWindow::Controls::of(const DefinedWindow& window)
{
    return {
        .phaseTimes = {window.textBox("Text1"), window.textBox("Text2"), window.textBox("Text3"),
                       window.textBox("Text4")},
        .speed2 = window.textBox("Text5"),
        .speed4 = window.textBox("Text6"),
        .direction2 = window.textBox("Text7"),
        .direction4 = window.textBox("Text8"),
        .acceleration = window.slider("Slider1"),
        .deceleration = window.slider("Slider2"),
        .run = window.button("Command1"),
        .stopAndExit = window.button("Command2"),
        .status = window.label("Label1"),
    };
}

CycleWindow::CycleWindow(DriveSession& session, windows::PanelWindow& panel, QWidget* parent, CycleLimits limits)
    : CycleWindow(session, panel, nullptr, nullptr, parent, limits)
{
}

CycleWindow::CycleWindow(DriveSession& session, windows::PanelWindow& panel, PhaseTimer& timer2,
                         PhaseTimer& refusalShown, QWidget* parent, CycleLimits limits)
    : CycleWindow(session, panel, &timer2, &refusalShown, parent, limits)
{
}

CycleWindow::CycleWindow(DriveSession& session, windows::PanelWindow& panel, PhaseTimer* timer2,
                         PhaseTimer* refusalShown, QWidget* parent, CycleLimits limits)
    : DefinedWindow(windows::CycleDefinition(), parent),
      session_(session),
      panel_(panel),
      readouts_(panel.readouts()),
      ownTimer2_(timer2 ? nullptr : std::make_unique<QtPhaseTimer>()),
      timer2_(timer2 ? *timer2 : *ownTimer2_),
      sequencer_(session.line(), *this, timer2_, limits),
      ownRefusalShown_(refusalShown ? nullptr : std::make_unique<QtPhaseTimer>()),
      refusalShown_(refusalShown ? *refusalShown : *ownRefusalShown_)
{
    if (ownTimer2_)
        ownTimer2_->setTickHandler([this] { sequencer_.Timer2Tick(); });
    if (ownRefusalShown_)
        ownRefusalShown_->setTickHandler([this] { RefusalShownTick(); });
    for (windows::Slider* ramp : {controls_.acceleration, controls_.deceleration})
        ramp->setPositionWords(windows::rampRateWords);
    refusalShown_.setInterval(RefusalShownMs);
    // RUN talks to the drive, so it starts only between exchanges (one click
    // waiting is enough), and it is a long action: clicked during a panel
    // action it starts once that has ended. STOP AND EXIT sends nothing and
    // acts at once.
    connect(controls_.run, &QPushButton::clicked, this,
            [this] { session_.line().runAction([this] { Run(); }, controls_.run, DriveLine::Length::Long); });
    connect(controls_.stopAndExit, &QPushButton::clicked, this, [this] { StopAndExit(); });
}

void CycleWindow::Run()
{
    emit actionStarted("Command1");
    // A phase the timer cannot time is refused before anything is sent, not cut short.
    if (!sequencer_.runInProgress()) {
        for (int phase = 1; phase <= 4; ++phase) {
            if (!PhaseTimeTimed(phaseTimeText(phase).toStdString())) {
                sequencer_.refuseTimeTooLong(phase);
                emit runEnded(RunResult::TimeTooLong);
                return;
            }
        }
    }
    const RunResult result = sequencer_.RunCycles();
    if (result != RunResult::Refused)
        emit runEnded(result);
}

void CycleWindow::StopAndExit()
{
    emit actionStarted("Command2");
    sequencer_.StopAndExit();
}

void CycleWindow::closeEvent(QCloseEvent* event)
{
    // The title bar's close box is STOP AND EXIT: during a run it asks the
    // run to stop, and the window goes when the stop sequence has brought
    // the drive to rest; with no run it leaves the window at once. The
    // window is only ever hidden, so its settings are kept.
    event->ignore();
    StopAndExit();
}

QString CycleWindow::phaseTimeText(int phase) const { return controls_.phaseTimes.at(phase - 1)->text(); }
// Only phases 2 and 4 run the motor; their speeds and directions have boxes.
QString CycleWindow::speedText(int phase) const { return (phase == 2 ? controls_.speed2 : controls_.speed4)->text(); }
QString CycleWindow::directionText(int phase) const
{
    return (phase == 2 ? controls_.direction2 : controls_.direction4)->text();
}
Integer CycleWindow::accelerationSetting() const { return static_cast<Integer>(controls_.acceleration->Value()); }
Integer CycleWindow::decelerationSetting() const { return static_cast<Integer>(controls_.deceleration->Value()); }

void CycleWindow::setStopButtonCaption(const QString& caption) { controls_.stopAndExit->setText(caption); }

void CycleWindow::setStatusCaption(const QString& caption)
{
    refusalShown_.stop();
    showStatusCaption(caption);
}

void CycleWindow::showStatusCaption(const QString& caption)
{
    caption_ = caption;
    // While the drive is silent the caption says so; what was set shows again once it answers.
    const QString shown = driveSilent_ ? NoAnswerCaption : caption;
    windows::setExplainedText(controls_.status, shown, explanationOf(shown));
}

void CycleWindow::showDriveSilent(bool silent)
{
    driveSilent_ = silent;
    showStatusCaption(caption_);
}

void CycleWindow::showStatusText(const QString& text) { readouts_.showStatus(text); }

void CycleWindow::showRunInProgress(bool inProgress)
{
    // One run at a time: RUN is greyed while one is on.
    controls_.run->setEnabled(!inProgress);
}

void CycleWindow::showPhase(int phase, std::optional<std::chrono::steady_clock::time_point> endsAt)
{
    phaseEnds_ = endsAt; // read by the tip alone: nothing on the window shows it
    if (phase == markedPhase_)
        return;
    // Only the phases' marks change: the unmarked one and the marked one.
    for (const int changed : {markedPhase_, phase})
        if (changed != 0)
            update(markedArea(changed));
    markedPhase_ = phase;
}

QRegion CycleWindow::markedArea(int phase)
{
    // The frame and the bar are all a mark draws: the drawing inside the frame
    // stays as it is, and repainting it would cost far more than the mark.
    const QRect area = phaseArea(phase);
    const QRegion frame = QRegion(area) - QRegion(area.adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth));
    return frame + barOf(area);
}

QRect CycleWindow::barOf(const QRect& area)
{
    return QRect(area.left(), area.bottom() - BarBelow, area.width(), 2 * BarBelow + 1);
}

QRect CycleWindow::phaseArea(int phase)
{
    const PhaseSpan& span = PhaseSpans[phase - 1];
    return QRect(QPoint(windows::twipsToPixels(span.left), windows::twipsToPixels(ProfileTop)),
                 QPoint(windows::twipsToPixels(span.right), windows::twipsToPixels(TimeAxis)));
}

QString CycleWindow::phaseTip() const
{
    if (markedPhase_ == 0)
        return {};
    if (!phaseEnds_)
        return QStringLiteral("Phase %1 running: reaching its speed; its time starts then.").arg(markedPhase_);
    // The phase's end is on the clock of the line its run waits on.
    const auto left = std::chrono::duration<double>(*phaseEnds_ - session_.line().clock().now()).count();
    return QStringLiteral("Phase %1 running: %2 s left.").arg(markedPhase_).arg(std::max(0.0, left), 0, 'f', 1);
}

void CycleWindow::paintEvent(QPaintEvent* event)
{
    DefinedWindow::paintEvent(event);
    if (markedPhase_ == 0)
        return;
    // The running phase: a frame in the desktop's highlight colour round its part of the
    // drawing, and a bar on the time axis under it; filled strips, not a wide pen's
    // stroke, which clipped to the repaint's parts costs more than the rest of it.
    QPainter painter(this);
    const QColor mark = palette().color(QPalette::Highlight);
    const QRect area = phaseArea(markedPhase_);
    // The frame's top and sides; the bar covers its bottom.
    for (const QRect& side : {QRect(area.left(), area.top(), area.width(), FrameWidth),
                              QRect(area.left(), area.top(), FrameWidth, area.height()),
                              QRect(area.right() - FrameWidth + 1, area.top(), FrameWidth, area.height())})
        painter.fillRect(side, mark);
    painter.fillRect(barOf(area), mark);
}

bool CycleWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        if (markedPhase_ != 0 && phaseArea(markedPhase_).contains(help->pos())) {
            QToolTip::showText(help->globalPos(), phaseTip(), this, phaseArea(markedPhase_));
            return true;
        }
    }
    return DefinedWindow::event(event);
}

void CycleWindow::showCurrentText(const QString& text) { readouts_.showCurrent(text); }
void CycleWindow::showTemperatureText(const QString& text) { readouts_.showTemperature(text); }
void CycleWindow::showFrequencyText(const QString& text) { readouts_.showFrequency(text); }

void CycleWindow::returnToPanel()
{
    hide();
    panel_.show();
}

void CycleWindow::showRunRefused()
{
    if (controls_.status->text() != RefusedCaption)
        captionBeforeRefusal_ = controls_.status->text();
    showStatusCaption(RefusedCaption);
    refusalShown_.start(); // a refusal while one shows is shown its whole time again
}

void CycleWindow::RefusalShownTick()
{
    // The timer repeats; the refusal is shown once.
    refusalShown_.stop();
    if (controls_.status->text() == RefusedCaption)
        showStatusCaption(captionBeforeRefusal_);
}

} // namespace kestra::cycle
