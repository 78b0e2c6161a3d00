#pragma once
#include "drive/integer.h"
#include "windows/defined_window.h"

#include <functional>

namespace kestra::windows {

// The port selection window: two buttons, COM1 and COM2. A button stores
// its port in ComPort and asks for the panel; when the panel could not open
// the port, the operator is told why and chooses again.
class BaudWindow : public DefinedWindow {
    Q_OBJECT
public:
    explicit BaudWindow(QWidget* parent = nullptr);

    Integer ComPort = 0;

    // Shows the panel on ComPort; gives the reason when the port would not open.
    std::function<bool(QString* reason)> showPanel;

    void chooseComPort(int port);

    // Which device a port button opens, and whether it is there: "COM1: /dev/ttyUSB0 (KESTRA_COM1)".
    static QString deviceTip(int port);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The chosen port could not be opened; the text names the device and the reason.
    void portRefused(const QString& reason);

private:
    void tellOperator(const QString& reason);
};

} // namespace kestra::windows
