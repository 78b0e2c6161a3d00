#pragma once
#include "drive/integer.h"
#include "drive/typed_register.h"
#include "exchange/drive_line.h"
#include "exchange/line_recovery.h"
#include "exchange/register_exchange.h"
#include "windows/defined_window.h"
#include "windows/panel_controls.h"
#include "windows/panel_readouts.h"
#include "windows/refusal_note.h"
#include "windows/slider_marks.h"

#include <QByteArray>
#include <QMessageBox>
#include <QPointer>
#include <functional>

namespace kestra::windows {

class BaudWindow;

// The control panel, Form2: owns the line to the drive (its port MSComm1)
// and runs the operator's actions on it. Every action that talks to the
// drive starts through the line's runAction, so it never begins inside
// another exchange.
class PanelWindow : public DefinedWindow {
    Q_OBJECT
public:
    explicit PanelWindow(BaudWindow& baud, QWidget* parent = nullptr);

    // The panel's own variables, carrying its exchanges' inputs and results.
    Integer CamPort = 0;
    Integer BodRejt = 0;
    Integer Ram_Number = 0;
    Integer VVaalluuee = 0;
    Integer NumMyB = 0;
    Integer MyNumA = 0;
    QByteArray StrString;

    DriveLine& line() { return line_; }
    MSComm& MSComm1() { return line_.port(); }
    RegisterExchange& exchange() { return exchange_; }
    // Where the drive's live readings are shown: the panel's readout boxes.
    LiveReadouts& readouts() { return readouts_; }

    // Opens the chosen port: false, with the device and the reason, when it
    // cannot be opened; the panel is then not to be shown. A line lost later
    // is opened again the same way, by itself, once it is back.
    bool Load(QString* reason);
    LineRecovery& recovery() { return recovery_; }

    // The operator's actions, as their buttons and sliders run them.
    void TurnOn();
    void RefreshScreen();
    void ReadByNumber();  // RD
    void WriteByNumber(); // WR
    void ResetMicro();
    void GoCycle();
    void MoveSlider(const PanelSlider& slider);
    void Exit();
    // EXIT as the close box or an ending signal asks for it: whatever is held is
    // dropped and EXIT runs at the next point where no exchange is in flight.
    void requestExit();

    // Wired by the program: shows the cycle window; ends the program.
    std::function<void()> showCycleWindow;
    std::function<void()> endProgram;
    // Windows that go with the panel when the program ends.
    std::function<void()> hideAllWindows;

    // The message about the line stays clear of this window too (the cycle window),
    // and moves when it would be covered.
    void keepLineMessageClearOf(QWidget* window);
    void placeLineMessage();

signals:
    // An operator action has started running (after any wait for the line).
    void actionStarted(const QString& control);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wire();
    void onClick(QAbstractButton* control, void (PanelWindow::*action)());
    // The port's opening sequence, at load and on every reopen after a loss.
    bool openPort(QString* reason);
    void showLineLost(const QString& reason);
    void showLineBack();
    // Says how the line stands, beside the panel rather than over its buttons.
    void tellAboutLine(const QString& text);
    // false when the line is down (shown to the operator)
    bool carried(ExchangeOutcome outcome);

    BaudWindow& baud_;
    DriveLine line_;
    RegisterExchange exchange_;
    LineRecovery recovery_;
    QPointer<QMessageBox> lineMessage_;
    QPointer<QWidget> besideWindow_;
    // The current loss has been told in a message already.
    bool lineLossTold_ = false;
    LossReason shownLoss_ = LossReason::IoError;
    // Found once, as the window is built from its table, before anything uses them.
    const PanelControls controls_ = PanelControls::of(*this);
    PanelReadouts readouts_{controls_};
    // The refusal's marks go when its text is edited or a reading replaces it.
    RefusalNote refusalNote_{*this, controls_};
    SliderMarks sliderMarks_{refusalNote_};
};

} // namespace kestra::windows
