#pragma once
#include "app/about_text.h"
#include "app/line_record_request.h"
#include "app/session_menu.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <memory>

namespace kestra::windows {
class BaudWindow;
class PanelWindow;
} // namespace kestra::windows

namespace kestra::cycle {
class CycleWindow;
class PhaseTimer;
} // namespace kestra::cycle

namespace kestra::trend {
class SessionTrend;
class TrendWindow;
} // namespace kestra::trend

namespace kestra {

class DriveSession;
class EndingSignals;

// The one instance of each window, reachable from every handler, and the
// drive session they share: the port selection window, the drive session
// and the control panel on it (both made when a port is chosen and opens),
// the cycle window (loaded the first time GO CYCLE shows it) and the TREND
// window (the first time it is asked for; the session's readings are kept
// from the moment the panel is loaded).
class Program : public QObject {
    Q_OBJECT
public:
    // `lineRecord`: the line record the operator asked for, if any; the
    // panel's port records into it once the panel is loaded.
    explicit Program(LineRecordRequest lineRecord = {});
    ~Program() override;

    // Shows the port selection window; a refused line record is told once,
    // on standard error and in a notice that does not block.
    void start();

    // What a port chosen and opened leads to, on a session already open on a
    // line that is no port (a simulated drive in virtual time): the panel
    // loaded on it and the port selection window done. False if a panel is
    // loaded already.
    bool choosePortOn(std::unique_ptr<DriveSession> session);
    // The cycle window's timers on the clock of such a line, for the window
    // when it is loaded; their owner routes the phase timer's ticks to
    // Form1()->sequencer().Timer2Tick() and the refusal's to Form1()->RefusalShownTick().
    void timeCycleWindowWith(cycle::PhaseTimer& phases, cycle::PhaseTimer& refusalShown);

    windows::BaudWindow& Baud() { return *baud_; }
    DriveSession* session() { return session_.get(); }
    windows::PanelWindow* Form2() { return form2_.get(); }
    cycle::CycleWindow* Form1() { return form1_.get(); }
    LineRecord* lineRecord() { return lineRecord_.record.get(); }
    trend::SessionTrend* sessionTrend() { return trend_.get(); }
    trend::TrendWindow* trendWindow() { return trendWindow_.get(); }
    SessionMenu& sessionMenu() { return menu_; }

    // Ctrl+T, or TREND in the panel's menu: shows the TREND window and brings it forward.
    void showTrendWindow();
    // "About KESTRA" in the panel's menu: a box that does not block.
    void showAbout();
    AboutFacts aboutFacts() const;
    QMessageBox* aboutBox() { return about_; }

    // SIGTERM, SIGHUP and SIGINT end the program from now on as requestEnd does.
    void endOnSignals();
    // Ends the program as EXIT does once the panel is loaded (held clicks dropped, the
    // reset order last); before that, as closing the port selection window does.
    void requestEnd();

signals:
    // The program has ended as EXIT ends it: the windows are hidden and the
    // line is closed. The event loop is for whoever runs it to leave.
    void endProgram();

private:
    // The port selection window's choice: the session opened on it and the panel shown, or the refusal told.
    void showPanel();
    bool loadPanel(QString* reason);
    void loadPanelOn(std::unique_ptr<DriveSession> session);
    void showCycleWindow();
    void hideAllWindows();
    void tellLineRecordRefused();
    // TREND put away by Ctrl+W: the keyboard back to the window it was asked from.
    void giveKeysBackFromTrend();

    // Declared first: the port records into it until the panel is gone.
    LineRecordRequest lineRecord_;
    QPointer<QMessageBox> lineRecordNotice_;
    bool lineRecordRefusalTold_ = false;
    std::unique_ptr<windows::BaudWindow> baud_;
    // Declared before the windows that take it by reference.
    std::unique_ptr<DriveSession> session_;
    std::unique_ptr<windows::PanelWindow> form2_;
    std::unique_ptr<cycle::CycleWindow> form1_;
    // The cycle window's timers from outside, if any; otherwise its own on the real clock.
    cycle::PhaseTimer* cyclePhases_ = nullptr;
    cycle::PhaseTimer* cycleRefusalShown_ = nullptr;
    // Declared after the panel: they go first, the window before what it draws.
    std::unique_ptr<trend::SessionTrend> trend_;
    std::unique_ptr<trend::TrendWindow> trendWindow_;
    // The window that was active when TREND was asked for.
    QPointer<QWidget> trendAskedFrom_;
    SessionMenu menu_;
    QPointer<QMessageBox> about_;
    std::unique_ptr<EndingSignals> endingSignals_;
};

} // namespace kestra
