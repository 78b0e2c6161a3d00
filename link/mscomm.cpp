#include "link/mscomm.h"

#include "link/port_names.h"

#include <QFileInfo>
#include <QMetaObject>

#include <cerrno>
#include <unistd.h>

namespace kestra {

namespace {

// Bounds the drain loop in Input(): the device cannot hold more than this
// many separate arrivals between two reads of a paced exchange.
constexpr int MaxDrainRounds = 64;
// Bytes kept for the next read, as the device's receive buffer holds 1024;
// a drive that talks while nobody reads loses its oldest bytes.
constexpr std::size_t ReceiveBufferBytes = 1024;

} // namespace

MSComm::MSComm(QObject* parent) : QObject(parent)
{
    connect(&port_, &QSerialPort::errorOccurred, this, &MSComm::onDeviceError);
    connect(&port_, &QSerialPort::readyRead, this, &MSComm::takeFromDevice);
}

MSComm::~MSComm()
{
    if (port_.isOpen())
        port_.close();
}

QString MSComm::devicePath() const { return devicePathForComPort(commPort_); }

bool MSComm::setCommPort(int comPort)
{
    if (port_.isOpen() || (comPort != 1 && comPort != 2))
        return false;
    commPort_ = comPort;
    return true;
}

bool MSComm::PortOpen() const { return port_.isOpen() && !lost_; }

bool MSComm::setPortOpen(bool open)
{
    if (!open) {
        if (port_.isOpen())
            port_.close();
        return true;
    }
    if (port_.isOpen())
        return true;

    // Pseudo-terminals are never listed among the system's serial ports, so
    // the name is used as given, not checked against a list.
    port_.setPortName(devicePath());
    lost_ = false;
    errorText_.clear();
    if (!port_.open(QIODevice::ReadWrite)) {
        errorText_ = describeOpenFailure();
        return false;
    }
    if (const auto s = parseLineSettings(settings_)) {
        port_.setBaudRate(s->baud);
        port_.setParity(s->parity);
        port_.setDataBits(s->dataBits);
        port_.setStopBits(s->stopBits);
    }
    port_.setFlowControl(QSerialPort::NoFlowControl);
    // Opening keeps whatever the device received before; none of it is ours.
    port_.clear(QSerialPort::Input);
    port_.readAll();
    return true;
}

QString MSComm::describeOpenFailure() const
{
    const QString path = devicePath();
    const QString com = QStringLiteral("COM%1").arg(commPort_);
    QString reason;
    switch (port_.error()) {
    case QSerialPort::DeviceNotFoundError:
        reason = QStringLiteral("no such device");
        break;
    case QSerialPort::PermissionError: {
        // Qt reports both a port held by another program and a device we may
        // not open as a permission error; the device itself tells them apart.
        // access() opens nothing, so a port held by another program is not disturbed.
        const QFileInfo info(path);
        const bool mayOpen = ::access(path.toLocal8Bit().constData(), R_OK | W_OK) == 0;
        if (!mayOpen && (errno == EACCES || errno == EPERM)) {
            reason = QStringLiteral("permission denied; ask for membership of the group that owns the device "
                                    "(group \"%1\", such as dialout), then log in again")
                         .arg(info.group());
        } else {
            reason = QStringLiteral("the port is in use by another program");
        }
        break;
    }
    default:
        reason = port_.errorString();
        break;
    }
    return QStringLiteral("Cannot open %1 (%2): %3").arg(com, path, reason);
}

bool MSComm::setSettings(const QString& text)
{
    const auto s = parseLineSettings(text);
    if (!s) {
        errorText_ = QStringLiteral("Malformed line settings \"%1\" (expected baud,parity,data,stop such as 2400,N,8,1)")
                         .arg(text);
        return false;
    }
    settings_ = text;
    if (!port_.isOpen() || lost_)
        return true;
    const bool ok = port_.setBaudRate(s->baud) && port_.setParity(s->parity) && port_.setDataBits(s->dataBits)
                    && port_.setStopBits(s->stopBits);
    if (!ok)
        errorText_ = QStringLiteral("The device %1 refused the line settings %2").arg(devicePath(), text);
    return ok;
}

bool MSComm::Output(int byte)
{
    if (byte < 0 || byte > 255 || !PortOpen())
        return false;
    const char c = static_cast<char>(static_cast<unsigned char>(byte));
    if (port_.write(&c, 1) != 1)
        return false;
    // write() only buffers: hand the byte to the device before the caller's
    // wait starts, or the wait would not be timed from the byte.
    port_.flush();
    if (port_.bytesToWrite() > 0 && !lost_)
        port_.waitForBytesWritten(50);
    return !lost_;
}

QByteArray MSComm::Input()
{
    QByteArray bytes;
    for (const ReceivedByte& r : TakeReceived())
        bytes.append(r.byte);
    return bytes;
}

std::vector<MSComm::ReceivedByte> MSComm::TakeReceived()
{
    if (!PortOpen()) {
        received_.clear();
        return {};
    }
    // What has reached the device but not yet been pulled in by the event
    // loop belongs to this read too.
    draining_ = true;
    for (int round = 0; round < MaxDrainRounds && !lost_ && port_.waitForReadyRead(0); ++round) {
    }
    draining_ = false;
    takeFromDevice();
    std::vector<ReceivedByte> taken(received_.begin(), received_.end());
    received_.clear();
    if (lost_ || !port_.isOpen())
        return {};
    return taken;
}

void MSComm::takeFromDevice()
{
    if (lost_ || !port_.isOpen())
        return;
    const QByteArray bytes = port_.readAll();
    if (bytes.isEmpty())
        return;
    const auto now = std::chrono::steady_clock::now();
    for (const char c : bytes)
        received_.push_back({now, c});
    while (received_.size() > ReceiveBufferBytes)
        received_.pop_front();
    if (!draining_)
        emit bytesArrived();
}

void MSComm::onDeviceError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || lost_ || !port_.isOpen())
        return;
    lost_ = true;
    errorText_ = QStringLiteral("The line to the drive on COM%1 (%2) was lost: %3")
                     .arg(commPort_)
                     .arg(devicePath(), port_.errorString());
    // Closing inside the port's own error signal is unsafe; a dropped
    // pseudo-terminal can also keep its read notifier firing until closed.
    QMetaObject::invokeMethod(this, &MSComm::closeAfterLoss, Qt::QueuedConnection);
    emit lineDropped(errorText_);
}

void MSComm::closeAfterLoss()
{
    if (port_.isOpen())
        port_.close();
}

} // namespace kestra
