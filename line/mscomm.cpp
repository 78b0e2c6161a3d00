#include "line/mscomm.h"

#include "line/line_record.h"
#include "line/port_messages.h"
#include "line/port_names.h"
#include "line/serial_device.h"

#include <QMetaObject>

#include <array>
#include <span>
#include <utility>

namespace kestra {

namespace {

// Bounds the drain loop in Input(): the device cannot hold more than this
// many separate arrivals between two reads of a paced exchange.
constexpr int MaxDrainRounds = 64;
// Bytes kept for the next read, as the device's receive buffer holds 1024;
// a drive that talks while nobody reads loses its oldest bytes.
constexpr std::size_t ReceiveBufferBytes = 1024;
// A device found empty this recently is not asked again before a request: what
// came since is read in the request's window, stamped as after it, which the
// ledger takes as too soon for an answer. A byte needs 4 ms on the line.
constexpr auto FoundEmptyLately = std::chrono::milliseconds(1);

} // namespace

MSComm::MSComm(QObject* parent) : ByteLink(parent)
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
    if (port_.isOpen()) {
        if (!lost_)
            return true;
        // Reopening a lost line: what is left of the old one goes first.
        port_.close();
    }

    // Pseudo-terminals are never listed among the system's serial ports, so
    // the name is used as given, not checked against a list.
    port_.setPortName(devicePath());
    lowLatency_ = false;
    if (!port_.open(QIODevice::ReadWrite)) {
        openFailure_ = describeOpenFailure();
        // While a lost line is being reopened, the loss stays what the operator
        // is told; a device that hung up and then vanished was removed.
        if (!lost_)
            errorText_ = openFailure_;
        else if (lossReason_ != LossReason::Removed && !serialDevicePresent(devicePath())) {
            lossReason_ = LossReason::Removed;
            errorText_ = lineLostText(identity(), lossReason_);
        }
        return false;
    }
    lost_ = false;
    errorText_.clear();
    openFailure_.clear();
    lowLatency_ = requestLowLatency(port_);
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
    received_.clear();
    return true;
}

PortIdentity MSComm::identity() const
{
    return {QStringLiteral("COM%1").arg(commPort_), devicePath(), comPortVariable(commPort_)};
}

QString MSComm::describeOpenFailure() const
{
    return openFailureText(identity(), port_.error(), port_.errorString(), deviceFacts(devicePath()));
}

bool MSComm::setSettings(const QString& text)
{
    const auto s = parseLineSettings(text);
    if (!s) {
        errorText_ =
            QStringLiteral("Malformed line settings \"%1\" (expected baud,parity,data,stop such as 2400,N,8,1)")
                .arg(text);
        return false;
    }
    settings_ = text;
    if (!port_.isOpen() || lost_)
        return true;
    const bool ok = port_.setBaudRate(s->baud) && port_.setParity(s->parity) && port_.setDataBits(s->dataBits) &&
                    port_.setStopBits(s->stopBits);
    if (!ok)
        errorText_ = QStringLiteral("The device %1 refused the line settings %2").arg(devicePath(), text);
    return ok;
}

bool MSComm::Output(int byte)
{
    if (byte < 0 || byte > 255 || !PortOpen())
        return false;
    // Straight to the device, before the caller's wait starts, so the wait is
    // timed from the byte.
    if (!writeByteNow(port_, static_cast<char>(static_cast<unsigned char>(byte)))) {
        onDeviceError(QSerialPort::WriteError);
        return false;
    }
    if (record_)
        record_->sent(static_cast<std::uint8_t>(byte));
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
    if (PortOpen()) {
        // What has reached the device but not yet been pulled in by the
        // event loop belongs to this read too.
        if (std::chrono::steady_clock::now() - foundEmptyAt_ > FoundEmptyLately) {
            draining_ = true;
            for (int round = 0; round < MaxDrainRounds && !lost_ && deviceHasInput(port_) && port_.waitForReadyRead(0);
                 ++round) {}
            draining_ = false;
        }
        takeFromDevice();
    }
    return takeDelivered();
}

std::vector<MSComm::ReceivedByte> MSComm::takeDelivered()
{
    // Asked far more often than bytes come.
    if (received_.empty())
        return {};
    std::vector<ReceivedByte> taken(received_.begin(), received_.end());
    received_.clear();
    // A line lost or closed meanwhile gives nothing: what it brought is no answer.
    if (!PortOpen())
        return {};
    return taken;
}

void MSComm::takeFromDevice()
{
    if (lost_ || !port_.isOpen())
        return;
    // Into a buffer on the stack: the drive's bytes come one or two at a time, and
    // readAll() allocates for each.
    std::array<char, 64> chunk;
    bool any = false;
    // Only while the port's buffer holds bytes: a read of an empty one re-arms its notifier.
    while (port_.bytesAvailable() > 0) {
        const qint64 n = port_.read(chunk.data(), chunk.size());
        if (n <= 0)
            break;
        keep(chunk.data(), n);
        any = true;
    }
    if (any && !draining_)
        emit bytesArrived();
}

void MSComm::keep(const char* bytes, qint64 count)
{
    const auto now = std::chrono::steady_clock::now();
    if (record_)
        record_->received(QByteArray::fromRawData(bytes, count), now);
    for (const char c : std::span(bytes, static_cast<std::size_t>(count)))
        received_.push_back({now, c});
    while (received_.size() > ReceiveBufferBytes)
        received_.pop_front();
}

ByteLink::QuietWait MSComm::waitQuietly(std::chrono::steady_clock::time_point until, AlsoWatched* also)
{
    if (lost_ || !port_.isOpen())
        return QuietWait::Unavailable;
    switch (
        awaitDeviceInput(port_, until, also != nullptr ? also->fd : -1, also != nullptr ? &also->readable : nullptr)) {
    case DeviceWait::Input:
        break;
    case DeviceWait::Deadline:
        // Its last look, at the deadline or just after, found nothing.
        foundEmptyAt_ = until;
        return QuietWait::TimedOut;
    case DeviceWait::Passed:
        // Not looked at: the caller finds its deadline passed and asks the device itself.
        return QuietWait::Woken;
    case DeviceWait::Interrupted:
        return QuietWait::Woken;
    case DeviceWait::Trouble:
    case DeviceWait::Unsupported:
        return QuietWait::Unavailable;
    }
    // What the port has buffered came first; then what the device holds.
    takeFromDevice();
    std::array<char, 64> chunk;
    const qint64 n = readDeviceNow(port_, chunk.data(), chunk.size());
    // Readable but nothing read, or a failure: the event loop's notifier tells which,
    // and the wait goes on there rather than waking at once again.
    if (n <= 0)
        return QuietWait::Unavailable;
    keep(chunk.data(), n);
    emit bytesArrived();
    return QuietWait::Woken;
}

void MSComm::onDeviceError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError || lost_ || !port_.isOpen())
        return;
    lost_ = true;
    // Qt's own text is often a stale system error; the device and its handle,
    // still open here, tell what happened.
    lossReason_ = kestra::lossReason(devicePath(), port_);
    errorText_ = lineLostText(identity(), lossReason_);
    // Closing inside the port's own error signal is unsafe; a dropped
    // pseudo-terminal can also keep its read notifier firing until closed.
    QMetaObject::invokeMethod(this, &MSComm::closeAfterLoss, Qt::QueuedConnection);
    emit lineDropped(errorText_);
}

void MSComm::closeAfterLoss()
{
    // Only the lost line: a port opened again meanwhile stays open.
    if (lost_ && port_.isOpen())
        port_.close();
}

} // namespace kestra
