#pragma once
#include "drive/integer.h"
#include "exchange/drive_line.h"
#include "exchange/line_recovery.h"

#include <QObject>
#include <QString>

namespace kestra {

class LineRecord;

// One drive session: the line to the drive on the port the operator chose,
// from its opening to the program's end. It holds everything that lives as
// long as that line: the port, the ledger and timing, the held-action queue
// (all in its DriveLine), the line record the port writes into, the
// recovery that opens the same device again after a loss, and the ending
// state that ends every wait on the line. Windows take it by reference and
// hear from it when the line is lost and when it is back; none of them
// opens a port.
class DriveSession : public QObject {
    Q_OBJECT
public:
    // The line's settings: 2400 baud, no parity, 8 data bits, 1 stop bit.
    static constexpr Integer BaudRate = 2400;

    // `record`, if any, gets every byte of the line from the first on.
    explicit DriveSession(LineRecord* record = nullptr, QObject* parent = nullptr);
    // The session over another link and clock (a simulated drive in virtual
    // time): there is no port to open, and a line that stops carrying stays so.
    DriveSession(ByteLink& link, LineClock& clock, QObject* parent = nullptr);

    // The opening sequence on COM1 or COM2 (another number keeps the port's
    // stored one): false, with the device and the reason, when the port
    // cannot be opened or given its settings. A line lost later is opened
    // again the same way, by itself, once it is back.
    bool open(Integer comPort, QString* reason);

    // The port number the operator chose, as open() was given it.
    Integer chosenComPort() const { return chosenComPort_; }

    DriveLine& line() { return line_; }
    MSComm& port() { return line_.port(); }
    LineRecovery& recovery() { return recovery_; }

    // The program is ending: nothing more reaches the line and every wait on it ends.
    void end() { line_.end(); }
    bool ended() const { return line_.ended(); }

signals:
    void lineLost(const QString& reason);
    // The device opened again and has its line settings.
    void lineBack();
    // An attempt to open it again failed; the port's loss reason may have become clearer.
    void stillLost();

private:
    bool openPort(QString* reason);

    DriveLine line_;
    LineRecovery recovery_;
    Integer chosenComPort_ = 0;
};

} // namespace kestra
