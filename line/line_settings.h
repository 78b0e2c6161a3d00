#pragma once
#include <QSerialPort>
#include <QString>
#include <optional>

namespace kestra {

// A settings text such as "2400,N,8,1": baud, parity letter, data bits, stop bits.
struct LineSettings {
    qint32 baud = 0;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// Nothing when the text is malformed: a wrong text is never read as a default.
std::optional<LineSettings> parseLineSettings(const QString& text);

} // namespace kestra
