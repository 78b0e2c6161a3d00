#pragma once
#include "drive/integer.h"
#include "windows/defined_window.h"

namespace kestra::windows {

// The port selection window: two buttons, COM1 and COM2. A button stores
// its port in ComPort and asks for the panel (portChosen); whoever loads it
// answers with portOpened() or refusePort(), and when the port could not be
// opened, the operator is told why and chooses again.
class BaudWindow : public DefinedWindow {
    Q_OBJECT
public:
    explicit BaudWindow(QWidget* parent = nullptr);

    Integer ComPort = 0;

    void chooseComPort(int port);
    // The panel is shown on the chosen port: this window goes, and the port is the one offered next time.
    void portOpened();
    // The chosen port would not open: the window stays and says why.
    void refusePort(const QString& reason);

    // Which device a port button opens, and whether it is there: "COM1: /dev/ttyUSB0 (KESTRA_COM1)".
    static QString deviceTip(int port);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A port button was clicked: the panel is asked for on ComPort.
    void portChosen(int port);
    // The chosen port could not be opened; the text names the device and the reason.
    void portRefused(const QString& reason);

private:
    void tellOperator(const QString& reason);

    // The port buttons, COM1 (Command1) and COM2 (Command2), in port order.
    QPushButton* const portButtons_[2] = {button("Command1"), button("Command2")};
};

} // namespace kestra::windows
