#pragma once
#include "line/byte_link.h"
#include "line/line_settings.h"
#include "line/port_messages.h"

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

#include <chrono>
#include <deque>
#include <vector>

namespace kestra {

class LineRecord;

// The serial port the panel owns and both windows talk through: select COM1
// or COM2, open it, give it its line settings, hand it one byte at a time
// and take what has arrived.
//
// Errors are never silent: opening a port that is absent, in use or not
// permitted fails with the device path and the reason in errorText(); an
// error the device reports later (an unplugged USB adapter) marks the line
// lost, emits lineDropped() once, and from then on nothing is written and
// nothing is read until the port is opened again.
class MSComm : public ByteLink {
    Q_OBJECT
public:
    explicit MSComm(QObject* parent = nullptr);
    ~MSComm() override;

    // 1 or 2; refused (false) while the port is open or for any other number.
    bool setCommPort(int comPort);
    int CommPort() const { return commPort_; }

    // True opens the selected port for exclusive use (again, after a loss)
    // and asks for low latency where the device offers it; False closes it.
    bool setPortOpen(bool open);
    bool PortOpen() const;

    // A settings text such as "2400,N,8,1", made effective on the open port.
    bool setSettings(const QString& text);
    QString Settings() const { return settings_; }

    // Hands one byte (0 to 255) to the device at once.
    bool Output(int byte);

    // Every byte received since the last read, NUL included; empty if none.
    QByteArray Input();

    // Every byte sent and received goes to `record` from now on; nullptr stops.
    void setLineRecord(LineRecord* record) { record_ = record; }
    LineRecord* lineRecord() const { return record_; }
    using ReceivedByte = kestra::ReceivedByte;
    // The same as Input(), each byte with its arrival time.
    std::vector<ReceivedByte> TakeReceived();

    bool sendByte(int byte) override { return Output(byte); }
    std::vector<ReceivedByte> takeReceived() override { return TakeReceived(); }
    std::vector<ReceivedByte> takeDelivered() override;
    QuietWait waitQuietly(std::chrono::steady_clock::time_point until, AlsoWatched* also) override;
    bool carries() const override { return PortOpen(); }

    bool lineLost() const { return lost_; }
    // What stopped the line; meaningful while lineLost().
    LossReason lossReason() const { return lossReason_; }
    // The device hands received bytes over at once (it granted low latency).
    bool lowLatency() const { return lowLatency_; }
    PortIdentity identity() const;
    QString errorText() const { return errorText_; }
    // Why the last attempt to open failed; empty once one succeeded.
    QString openFailure() const { return openFailure_; }
    QString devicePath() const;

signals:
    void lineDropped(const QString& reason);

private:
    // Received bytes taken from the port's buffer, and those read past it, are
    // stamped and recorded in one place.
    void takeFromDevice();
    void keep(const char* bytes, qint64 count);
    void onDeviceError(QSerialPort::SerialPortError error);
    void closeAfterLoss();
    QString describeOpenFailure() const;

    QSerialPort port_;
    int commPort_ = 1;
    QString settings_ = QStringLiteral("9600,N,8,1");
    QString errorText_;
    QString openFailure_;
    bool lost_ = false;
    LineRecord* record_ = nullptr;
    LossReason lossReason_ = LossReason::IoError;
    bool lowLatency_ = false;
    std::deque<ReceivedByte> received_;
    bool draining_ = false; // inside TakeReceived(): its caller takes the bytes, no signal
    // When a wait on the device last ended at its deadline, its last look finding nothing.
    std::chrono::steady_clock::time_point foundEmptyAt_{};
};

} // namespace kestra
