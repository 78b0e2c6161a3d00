#pragma once
#include "line/serial_device.h"

#include <QSerialPort>
#include <QString>

namespace kestra {

// What the operator is told about the port, in words: why it would not open
// and why an open line was lost. Made from what the system said, so that
// every case can be shown without the device at hand.

// The port being told about: "COM1", its device, and the variable that
// points it elsewhere.
struct PortIdentity {
    QString com;
    QString path;
    QString variable;
};

// "Cannot open COM1 (/dev/ttyUSB0): ..." from Qt's error and the device's facts.
QString openFailureText(const PortIdentity& port, QSerialPort::SerialPortError error, const QString& systemText,
                        const DeviceFacts& facts);

// The reason alone, in lower-case words: "the device was removed".
QString lossReasonText(LossReason reason);
// A word or two for a narrow box: "REMOVED".
QString lossReasonWord(LossReason reason);
// "The line to the drive on COM1 (/dev/ttyUSB0) was lost: the device was removed."
QString lineLostText(const PortIdentity& port, LossReason reason);

} // namespace kestra
