#pragma once
#include "link/drive_line.h"
#include "link/integer.h"
#include "link/register_exchange.h"
#include "link/typed_register.h"
#include "windows/defined_window.h"

#include <QByteArray>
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

    // Opens the chosen port: false, with the device and the reason, when it
    // cannot be opened; the panel is then not to be shown.
    bool Load(QString* reason);

    // The operator's actions, as their buttons and sliders run them.
    void TurnOn();
    void RefreshScreen();
    void ReadByNumber();  // RD
    void WriteByNumber(); // WR
    void ResetMicro();
    void GoCycle();
    void MoveSlider(const char* name);
    void Exit();

    // Wired by the program: shows the cycle window; ends the program.
    std::function<void()> showCycleWindow;
    std::function<void()> endProgram;
    // Windows that go with the panel when the program ends.
    std::function<void()> hideAllWindows;

signals:
    // An operator action has started running (after any wait for the line).
    void actionStarted(const QString& control);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void wire();
    void onClick(QAbstractButton* control, void (PanelWindow::*action)());
    void showLineLost(const QString& reason);
    // Nothing was sent: the refused box turns red with a tooltip, and a note
    // under the boxes says why; the typed texts are left as they are.
    void showRefusal(TypedRefusal refusal);
    // The refusal's marks go when its text is edited or a reading replaces it.
    void clearRefusal();
    void showFailedReadBack(const char* slider, Integer reading);
    // false when the line is down (shown to the operator)
    bool carried(ExchangeOutcome outcome);

    BaudWindow& baud_;
    DriveLine line_;
    RegisterExchange exchange_;
    bool lineLostShown_ = false;
    QLabel* refusalNote_ = nullptr;
    QLineEdit* refusedBox_ = nullptr;
};

} // namespace kestra::windows
