#pragma once
#include "cycle/cycle_sequencer.h"
#include "cycle/cycle_view.h"
#include "cycle/qt_phase_timer.h"
#include "exchange/drive_session.h"
#include "windows/defined_window.h"
#include "windows/live_readouts.h"

#include <QRegion>

#include <array>
#include <memory>

namespace kestra::windows {
class PanelWindow;
}

namespace kestra::cycle {

// The cycle window, Form1: holds the profile's settings until the sequencer
// reads them, starts a run with RUN and stops it with STOP AND EXIT. The
// live readouts go to the control panel's readouts.
class CycleWindow : public windows::DefinedWindow, public CycleView {
    Q_OBJECT
public:
    // Runs on the session's line; the panel shows the live readouts and is
    // where a run returns to. The phases are timed by the window's own precise
    // timer on the real clock.
    CycleWindow(DriveSession& session, windows::PanelWindow& panel, QWidget* parent = nullptr, CycleLimits limits = {});
    // The same with the phases timed by `timer2` and the refusal caption by
    // `refusalShown` (both on the clock of the session's line, when that is
    // not the real one); their owner routes their ticks to
    // sequencer().Timer2Tick() and RefusalShownTick().
    CycleWindow(DriveSession& session, windows::PanelWindow& panel, PhaseTimer& timer2, PhaseTimer& refusalShown,
                QWidget* parent = nullptr, CycleLimits limits = {});

    CycleSequencer& sequencer() { return sequencer_; }
    PhaseTimer& Timer2() { return timer2_; }

    // The clicks, as the buttons run them.
    void Run();
    void StopAndExit();

    // How long the refusal of a second RUN stays on the status label; once
    // it is over, the caption it stood over shows again.
    static constexpr int RefusalShownMs = 2000;
    void RefusalShownTick();
    static inline const QString RefusedCaption = QStringLiteral("RUNNING !");

    QString phaseTimeText(int phase) const override;
    QString speedText(int phase) const override;
    QString directionText(int phase) const override;
    Integer accelerationSetting() const override;
    Integer decelerationSetting() const override;
    void setStopButtonCaption(const QString& caption) override;
    void setStatusCaption(const QString& caption) override;
    void showCurrentText(const QString& text) override;
    void showTemperatureText(const QString& text) override;
    void showFrequencyText(const QString& text) override;
    void returnToPanel() override;
    void showRunRefused() override;
    void showRunInProgress(bool inProgress) override;
    void showPhase(int phase, std::optional<std::chrono::steady_clock::time_point> endsAt) override;
    void showStatusText(const QString& text) override;
    void showDriveSilent(bool silent) override;

    static inline const QString NoAnswerCaption = QStringLiteral("NO ANSWER !");

    // The phase marked in the profile drawing (0: none), and what its tooltip says now.
    int markedPhase() const { return markedPhase_; }
    QString phaseTip() const;
    // Where phase k's part of the profile drawing lies, in the window's pixels.
    static QRect phaseArea(int phase);

signals:
    // A click on RUN or STOP AND EXIT has started its handler.
    void actionStarted(const QString& control);
    // A run has ended, however it ended.
    void runEnded(RunResult result);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Each timer given from outside, or none and the window's own on the real clock.
    CycleWindow(DriveSession& session, windows::PanelWindow& panel, PhaseTimer* timer2, PhaseTimer* refusalShown,
                QWidget* parent, CycleLimits limits);

    static QRegion markedArea(int phase);  // what marking or unmarking a phase repaints
    static QRect barOf(const QRect& area); // the mark's bar on the time axis under a phase's area
    // The window's controls, found once as it is built from its table: a name the table
    // does not hold ends the program at the first window built.
    struct Controls {
        std::array<QLineEdit*, 4> phaseTimes; // Text1 to Text4: t1 to t4 [s]
        QLineEdit* speed2;                    // Text5, W2 [Hz]
        QLineEdit* speed4;                    // Text6, W4 [Hz]
        QLineEdit* direction2;                // Text7, W2 DIR
        QLineEdit* direction4;                // Text8, W4 DIR
        windows::Slider* acceleration;        // Slider1
        windows::Slider* deceleration;        // Slider2
        QPushButton* run;                     // Command1, RUN
        QPushButton* stopAndExit;             // Command2, STOP AND EXIT
        QLabel* status;                       // Label1, the run's caption

        static Controls of(const DefinedWindow& window);
    };

    // The caption and the tooltip that explains it, if it needs one.
    void showStatusCaption(const QString& caption);

    const Controls controls_ = Controls::of(*this);
    DriveSession& session_;
    windows::PanelWindow& panel_;
    windows::LiveReadouts& readouts_;
    std::unique_ptr<QtPhaseTimer> ownTimer2_; // none when the phases are timed from outside
    PhaseTimer& timer2_;
    CycleSequencer sequencer_;
    std::unique_ptr<QtPhaseTimer> ownRefusalShown_; // none when the refusal is timed from outside
    PhaseTimer& refusalShown_;
    QString captionBeforeRefusal_;
    // The caption the sequencer set last; NO ANSWER ! stands over it while the drive is silent.
    QString caption_ = QStringLiteral("RUN CYCLE");
    bool driveSilent_ = false;
    int markedPhase_ = 0;
    std::optional<std::chrono::steady_clock::time_point> phaseEnds_;
};

} // namespace kestra::cycle
