/*
 * Lets the operator pick COM1 or COM2 and waits for an answer. A click stores the port and emits
 * portChosen(); the receiver then calls portOpened(), which remembers the port and hides the
 * window, or refusePort(), which clears it and shows why. Tool tips name the device behind each
 * button and are made afresh when asked for.
 */
#include "windows/baud_window.h"

#include "line/port_names.h"
#include "line/serial_device.h"
#include "windows/last_port.h"
#include "windows/window_tables.h"

#include <QEvent>
#include <QMessageBox>

namespace kestra::windows {

BaudWindow::BaudWindow(QWidget* parent) : DefinedWindow(BaudDefinition(), parent)
{
    for (const int port : {1, 2}) {
        QPushButton* portButton = portButtons_[port - 1];
        connect(portButton, &QPushButton::clicked, this, [this, port] { chooseComPort(port); });
        portButton->setToolTip(deviceTip(port));
        portButton->installEventFilter(this);
    }
    // The port used last has the focus, so Enter or Space opens it again.
    if (const int last = lastPort(); last == 1 || last == 2)
        portButtons_[last - 1]->setFocus();
}

// The text depends on two things: whether the environment names the device and whether the device
// is present. Only without a setting does it suggest one, with an example.
QString BaudWindow::deviceTip(int port)
{
    const QString com = QStringLiteral("COM%1").arg(port);
    const QString path = devicePathForComPort(port);
    const QString variable = comPortVariable(port);
    const bool present = serialDevicePresent(path);
    const QString example = exampleAdapterDevice();
    if (comPortFromEnvironment(port))
        return present ? QStringLiteral("%1: %2 (%3)").arg(com, path, variable)
                       : QStringLiteral("%1: %2 (%3), which is absent now").arg(com, path, variable);
    return present ? QStringLiteral("%1: %2 (set %3 to open another device, e.g. %4)").arg(com, path, variable, example)
                   : QStringLiteral("%1: %2 is absent; set %3 to the adapter's device, e.g. %4")
                         .arg(com, path, variable, example);
}

bool BaudWindow::eventFilter(QObject* watched, QEvent* event)
{
    // An adapter may have been plugged in since: say what is there now.
    if (event->type() == QEvent::ToolTip) {
        for (const int port : {1, 2})
            if (watched == portButtons_[port - 1])
                portButtons_[port - 1]->setToolTip(deviceTip(port));
    }
    // The event goes on after the text is renewed, so the tip about to appear shows the new text.
    return DefinedWindow::eventFilter(watched, event);
}

void BaudWindow::chooseComPort(int port)
{
    // Stored before the signal, as a receiver may answer at once and portOpened() reads it.
    ComPort = static_cast<Integer>(port);
    emit portChosen(port);
}

void BaudWindow::portOpened()
{
    rememberPort(static_cast<int>(ComPort));
    hide();
}

void BaudWindow::refusePort(const QString& reason)
{
    // The panel never runs on a closed port: stay here, say why.
    ComPort = 0;
    emit portRefused(reason);
    tellOperator(reason);
}

void BaudWindow::tellOperator(const QString& reason)
{
    // Shown without waiting for OK, so refusePort() returns at once; the box deletes itself when
    // closed.
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
    box->setObjectName("PortRefused");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

} // namespace kestra::windows
