#include "exchange/drive_session.h"

namespace kestra {

DriveSession::DriveSession(LineRecord* record, QObject* parent)
    : QObject(parent), recovery_(line_, [this] { return openPort(nullptr); })
{
    port().setLineRecord(record);
    connect(&line_, &DriveLine::lineLost, this, &DriveSession::lineLost);
    connect(&recovery_, &LineRecovery::lineBack, this, &DriveSession::lineBack);
    connect(&recovery_, &LineRecovery::stillLost, this, &DriveSession::stillLost);
}

DriveSession::DriveSession(ByteLink& link, LineClock& clock, QObject* parent)
    : QObject(parent), line_(link, clock), recovery_(line_, [] { return false; })
{
    connect(&line_, &DriveLine::lineLost, this, &DriveSession::lineLost);
}

bool DriveSession::open(Integer comPort, QString* reason)
{
    chosenComPort_ = comPort;
    if (comPort == 1 || comPort == 2)
        port().setCommPort(static_cast<int>(comPort));
    return openPort(reason);
}

bool DriveSession::openPort(QString* reason)
{
    if (!port().setPortOpen(true)) {
        if (reason)
            *reason = port().openFailure();
        return false;
    }
    if (!port().setSettings(QStringLiteral("%1,N,8,1").arg(BaudRate))) {
        if (reason)
            *reason = port().errorText();
        port().setPortOpen(false);
        return false;
    }
    // Whatever came in before the line had its settings is not the drive's.
    port().Input();
    // The pacing timer of the original load needs no idle interval: every
    // wait runs on a timer of its own. The input is flushed twice, as the
    // load always did.
    line_.takeArrived();
    line_.takeArrived();
    return true;
}

} // namespace kestra
