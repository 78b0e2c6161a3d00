#include "cycle/cycle_window.h"

#include "cycle/cycle_settings.h"
#include "drive/readings_shown.h"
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

// The window's boxes for each phase's settings.
const char* const TimeBoxes[] = {"Text1", "Text2", "Text3", "Text4"};

const char* speedBox(int phase) { return phase == 2 ? "Text5" : "Text6"; }
const char* directionBox(int phase) { return phase == 2 ? "Text7" : "Text8"; }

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

// A readout box explains itself only when the drive did not answer.
void showReadout(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setToolTip(text == NoAnswerText ? NoAnswerExplained : QString());
}

} // namespace

CycleWindow::CycleWindow(DriveSession& session, windows::PanelWindow& panel, QWidget* parent, CycleLimits limits)
    : DefinedWindow(windows::CycleDefinition(), parent),
      session_(session),
      panel_(panel),
      sequencer_(session.line(), *this, timer2_, limits)
{
    timer2_.setTickHandler([this] { sequencer_.Timer2Tick(); });
    for (const char* name : {"Slider1", "Slider2"})
        slider(name)->setPositionWords(windows::rampRateWords);
    refusalShown_.setSingleShot(true);
    refusalShown_.setInterval(RefusalShownMs);
    connect(&refusalShown_, &QTimer::timeout, this, [this] {
        if (label("Label1")->text() == RefusedCaption)
            showStatusCaption(captionBeforeRefusal_);
    });
    // RUN talks to the drive, so it starts only between exchanges (one click
    // waiting is enough), and it is a long action: clicked during a panel
    // action it starts once that has ended. STOP AND EXIT sends nothing and
    // acts at once.
    connect(button("Command1"), &QPushButton::clicked, this,
            [this] { session_.line().runAction([this] { Run(); }, button("Command1"), DriveLine::Length::Long); });
    connect(button("Command2"), &QPushButton::clicked, this, [this] { StopAndExit(); });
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

QString CycleWindow::phaseTimeText(int phase) const { return textBox(TimeBoxes[phase - 1])->text(); }
QString CycleWindow::speedText(int phase) const { return textBox(speedBox(phase))->text(); }
QString CycleWindow::directionText(int phase) const { return textBox(directionBox(phase))->text(); }
Integer CycleWindow::accelerationSetting() const { return static_cast<Integer>(slider("Slider1")->Value()); }
Integer CycleWindow::decelerationSetting() const { return static_cast<Integer>(slider("Slider2")->Value()); }

void CycleWindow::setStopButtonCaption(const QString& caption) { button("Command2")->setText(caption); }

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
    QLabel* status = label("Label1");
    status->setText(shown);
    status->setToolTip(explanationOf(shown));
}

void CycleWindow::showDriveSilent(bool silent)
{
    driveSilent_ = silent;
    showStatusCaption(caption_);
}

void CycleWindow::showStatusText(const QString& text)
{
    QLineEdit* status = panel_.textBox("Text2");
    status->setText(text);
    status->setToolTip(text == NoAnswerText ? NoAnswerExplained : QString());
}

void CycleWindow::showRunInProgress(bool inProgress)
{
    // One run at a time: RUN is greyed while one is on.
    button("Command1")->setEnabled(!inProgress);
}

void CycleWindow::showPhase(int phase, std::optional<std::chrono::steady_clock::time_point> endsAt)
{
    if (phase == markedPhase_ && endsAt == phaseEnds_)
        return;
    markedPhase_ = phase;
    phaseEnds_ = endsAt;
    update(QRect(QPoint(0, 0), QSize(windows::twipsToPixels(8160), windows::twipsToPixels(TimeAxis + 120))));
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
    const auto left = std::chrono::duration<double>(*phaseEnds_ - std::chrono::steady_clock::now()).count();
    return QStringLiteral("Phase %1 running: %2 s left.").arg(markedPhase_).arg(std::max(0.0, left), 0, 'f', 1);
}

void CycleWindow::paintEvent(QPaintEvent* event)
{
    DefinedWindow::paintEvent(event);
    if (markedPhase_ == 0)
        return;
    // The running phase: a frame in the desktop's highlight colour round its part of the
    // drawing, and a bar on the time axis under it.
    QPainter painter(this);
    const QColor mark = palette().color(QPalette::Highlight);
    const QRect area = phaseArea(markedPhase_);
    painter.setPen(QPen(mark, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(area.adjusted(1, 1, -1, -1));
    painter.fillRect(QRect(area.left(), area.bottom() - 2, area.width(), 5), mark);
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

void CycleWindow::showCurrentText(const QString& text) { showReadout(panel_.textBox("Text4"), text); }
void CycleWindow::showTemperatureText(const QString& text) { showReadout(panel_.textBox("Text5"), text); }
void CycleWindow::showFrequencyText(const QString& text) { panel_.textBox("Text3")->setText(text); }

void CycleWindow::returnToPanel()
{
    hide();
    panel_.show();
}

void CycleWindow::showRunRefused()
{
    QLabel* status = label("Label1");
    if (status->text() != RefusedCaption)
        captionBeforeRefusal_ = status->text();
    showStatusCaption(RefusedCaption);
    refusalShown_.start();
}

} // namespace kestra::cycle
