#include "windows/baud_window.h"

#include "windows/window_tables.h"

#include <QMessageBox>

namespace kestra::windows {

BaudWindow::BaudWindow(QWidget* parent) : DefinedWindow(BaudDefinition(), parent)
{
    connect(button("Command1"), &QPushButton::clicked, this, [this] { chooseComPort(1); });
    connect(button("Command2"), &QPushButton::clicked, this, [this] { chooseComPort(2); });
}

void BaudWindow::chooseComPort(int port)
{
    ComPort = static_cast<Integer>(port);
    QString reason;
    if (showPanel && !showPanel(&reason)) {
        // The panel never runs on a closed port: stay here, say why.
        ComPort = 0;
        emit portRefused(reason);
        tellOperator(reason);
        return;
    }
    hide();
}

void BaudWindow::tellOperator(const QString& reason)
{
    auto* box = new QMessageBox(QMessageBox::Warning, windowTitle(), reason, QMessageBox::Ok, this);
    box->setObjectName("PortRefused");
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->show();
}

} // namespace kestra::windows
