#pragma once
#include <QSerialPort>
#include <QString>

#include <chrono>

namespace kestra {

// What the operating system says about a serial device. This is the one
// place of the program that asks the system directly; everything else goes
// through Qt, so the rest builds wherever Qt does.

// The device COM1 or COM2 stands for when nothing overrides it.
QString defaultSerialDevice(int comPort);
// What a USB adapter is usually called, for advice: "/dev/ttyUSB0".
QString exampleAdapterDevice();

// Whether the device is there at all (a path that exists, or a port the
// system lists).
bool serialDevicePresent(const QString& path);

// A device path as the system sees it, for telling why it would not open.
struct DeviceFacts {
    enum class Kind { Missing, CharDevice, RegularFile, Directory, Other };
    Kind kind = Kind::CharDevice;
    QString linkTarget; // where a symbolic link points, when the path is one
    QString owner;      // user and group names owning the device
    QString group;
    unsigned mode = 0;             // permission bits, e.g. 0660
    bool mayReadWrite = true;      // this process may open it for reading and writing
    bool inGroupNow = false;       // this process has the device's group
    bool inGroupOnAccount = false; // the user's account lists it (a new login would have it)
};
DeviceFacts deviceFacts(const QString& path);

// Why an open line stopped: asked while the port's handle is still open.
enum class LossReason { Removed, HungUp, IoError };
LossReason lossReason(const QString& path, const QSerialPort& port);

// Hands one byte to the device of an open port at once: true once the device
// has taken it. A byte on a 2400-baud line needs no buffer of the program's:
// a buffered write would also cost a round of the event loop for its
// write notifier after every byte.
bool writeByteNow(QSerialPort& port, char byte);

// Whether the device of an open port holds received bytes (or an error) the
// event loop has not yet taken. Asked before the port's own wait for bytes,
// which on finding none sets a translated timeout error and signals it.
bool deviceHasInput(QSerialPort& port);

// Sleeps until the device of an open port has received bytes or `until`
// has passed, without the event loop. Trouble: an error or hang-up, which
// the port's own notifier reports in the event loop; Unsupported where the
// system offers no such sleep. `alsoFd`, when not -1, is watched too: its
// becoming readable (or failing) ends the sleep (Interrupted, unless the
// device has input as well) and sets *alsoReadable. Passed: `until` had
// passed already, and the device was not looked at.
enum class DeviceWait { Input, Deadline, Passed, Interrupted, Trouble, Unsupported };
DeviceWait awaitDeviceInput(QSerialPort& port, std::chrono::steady_clock::time_point until, int alsoFd = -1,
                            bool* alsoReadable = nullptr);

// Reads what the device of an open port holds now, past the port's own
// buffer (which the caller has emptied first): the number of bytes, 0 for
// none, -1 when the device fails.
qint64 readDeviceNow(QSerialPort& port, char* into, qint64 room);

// Asks the driver to hand received bytes over at once (a USB adapter's
// latency timer drops to 1 ms). False when the device refuses or the system
// has no such mode; the port is then used as it is.
bool requestLowLatency(QSerialPort& port);

} // namespace kestra
