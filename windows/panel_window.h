#pragma once
#include "drive/integer.h"
#include "drive/typed_register.h"
#include "exchange/drive_session.h"
#include "exchange/register_exchange.h"
#include "windows/defined_window.h"
#include "windows/line_message.h"
#include "windows/panel_controls.h"
#include "windows/panel_readouts.h"
#include "windows/refusal_note.h"
#include "windows/slider_marks.h"

#include <QByteArray>
#include <QMessageBox>
#include <QPointer>

namespace kestra::windows {

// The control panel, Form2: runs the operator's actions on the session's
// line (its port MSComm1), which the program opened before loading it.
// Every action that talks to the drive starts through the line's
// runAction, so it never begins inside another exchange.
class PanelWindow : public DefinedWindow {
    Q_OBJECT
public:
    explicit PanelWindow(DriveSession& session, QWidget* parent = nullptr);

    // The panel's own variables, carrying its exchanges' inputs and results.
    Integer CamPort = 0;
    Integer BodRejt = 0;
    Integer Ram_Number = 0;
    Integer VVaalluuee = 0;
    Integer NumMyB = 0;
    Integer MyNumA = 0;
    QByteArray StrString;

    DriveLine& line() { return session_.line(); }
    MSComm& MSComm1() { return session_.port(); }
    RegisterExchange& exchange() { return exchange_; }
    // Where the drive's live readings are shown: the panel's readout boxes.
    LiveReadouts& readouts() { return readouts_; }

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

    // The message about the line stays clear of this window too (the cycle window),
    // and moves when it would be covered.
    void keepLineMessageClearOf(QWidget* window);
    void placeLineMessage();

signals:
    // An operator action has started running (after any wait for the line).
    void actionStarted(const QString& control);
    // GO CYCLE asks for the cycle window.
    void showCycleWindow();
    // EXIT has sent the reset order: the windows that go with the panel go.
    void hideAllWindows();
    // ... and after them the program.
    void endProgram();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wire();
    void onClick(QAbstractButton* control, void (PanelWindow::*action)());
    void showLineLost(const QString& reason);
    void showLineBack();
    // false when the line is down (shown to the operator)
    bool carried(ExchangeOutcome outcome);

    DriveSession& session_;
    RegisterExchange exchange_;
    // Says how the line stands, beside the panel rather than over its buttons.
    LineMessage lineMessage_{*this};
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
