#include "cycle/cycle_window.h"

#include "link/readings_shown.h"
#include "windows/panel_window.h"
#include "windows/window_tables.h"

#include <QCloseEvent>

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
};

QString explanationOf(const QString& caption)
{
    for (const auto& e : Explanations)
        if (e.caption == caption)
            return QString::fromLatin1(e.why);
    return {};
}

// A readout box explains itself only when the drive did not answer.
void showReadout(QLineEdit* box, const QString& text)
{
    box->setText(text);
    box->setToolTip(text == NoAnswerText ? NoAnswerExplained : QString());
}

} // namespace

CycleWindow::CycleWindow(windows::PanelWindow& panel, QWidget* parent, CycleLimits limits)
    : DefinedWindow(windows::CycleDefinition(), parent),
      panel_(panel),
      sequencer_(panel.line(), *this, timer2_, limits)
{
    timer2_.setTickHandler([this] { sequencer_.Timer2Tick(); });
    refusalShown_.setSingleShot(true);
    refusalShown_.setInterval(RefusalShownMs);
    connect(&refusalShown_, &QTimer::timeout, this, [this] {
        if (label("Label1")->text() == RefusedCaption)
            showStatusCaption(captionBeforeRefusal_);
    });
    // RUN talks to the drive, so it starts only between exchanges (one click
    // waiting is enough); STOP AND EXIT sends nothing and acts at once.
    connect(button("Command1"), &QPushButton::clicked, this, [this] {
        panel_.line().runAction([this] { Run(); }, button("Command1"));
    });
    connect(button("Command2"), &QPushButton::clicked, this, [this] { StopAndExit(); });
}

void CycleWindow::Run()
{
    emit actionStarted("Command1");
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
    QLabel* status = label("Label1");
    status->setText(caption);
    status->setToolTip(explanationOf(caption));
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
