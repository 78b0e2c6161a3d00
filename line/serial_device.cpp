/*
 * Asks the operating system about a serial device and works on an open port below QSerialPort's
 * buffers. The same functions exist twice: the Windows set goes through Qt or declines, the other
 * uses file calls and the port's descriptor. deviceFacts() and lossReason() supply what the
 * operator's messages are made from, while the write, wait and read functions carry the bytes.
 * Those three need an open port and report failure when its descriptor is negative.
 */
#include "line/serial_device.h"

#include <QFileInfo>
#include <QSerialPortInfo>

#ifdef Q_OS_WIN
// Nothing beyond Qt: Windows names its ports COM1, COM2, ... and QSerialPort
// reports what went wrong with them.
#else
#include <cerrno>
#include <ctime>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#ifdef Q_OS_LINUX
#include <linux/serial.h>
#include <sys/ioctl.h>
#endif
#endif

namespace kestra {

namespace {

// A device that cannot take one byte within this long has stopped.
constexpr int WriteLimitMs = 50;

} // namespace

#ifdef Q_OS_WIN

QString defaultSerialDevice(int comPort) { return QStringLiteral("COM%1").arg(comPort); }

QString exampleAdapterDevice() { return QStringLiteral("COM3"); }

bool serialDevicePresent(const QString& path) { return !QSerialPortInfo(path).isNull(); }

DeviceFacts deviceFacts(const QString& path)
{
    // A COM port is not a file: Windows only says whether it is listed, and
    // QSerialPort's error says the rest (a port held by another program is
    // refused with "access denied").
    DeviceFacts facts;
    // Only the kind is filled in; the other facts keep their defaults.
    facts.kind = serialDevicePresent(path) ? DeviceFacts::Kind::CharDevice : DeviceFacts::Kind::Missing;
    return facts;
}

LossReason lossReason(const QString& path, const QSerialPort&)
{
    // A hang-up is not told apart here: a port still listed counts as an input/output error.
    return serialDevicePresent(path) ? LossReason::IoError : LossReason::Removed;
}

bool requestLowLatency(QSerialPort&) { return false; }

// Says yes without looking, so MSComm's drain loop is ended by waitForReadyRead(0) instead.
bool deviceHasInput(QSerialPort&) { return true; }

DeviceWait awaitDeviceInput(QSerialPort&, std::chrono::steady_clock::time_point, int, bool*)
{
    // MSComm::waitQuietly() turns this into Unavailable, and its caller waits with the event loop.
    return DeviceWait::Unsupported;
}

qint64 readDeviceNow(QSerialPort&, char*, qint64) { return -1; }

bool writeByteNow(QSerialPort& port, char byte)
{
    if (port.write(&byte, 1) != 1)
        return false;
    // Qt first takes the byte into its own buffer. If the flush does not empty that, the wait
    // gives it up to 50 ms more.
    port.flush();
    return port.bytesToWrite() == 0 || port.waitForBytesWritten(WriteLimitMs);
}

#else

// These devices count from zero: COM1 is /dev/ttyS0 and COM2 is /dev/ttyS1.
QString defaultSerialDevice(int comPort) { return QStringLiteral("/dev/ttyS%1").arg(comPort - 1); }

QString exampleAdapterDevice() { return QStringLiteral("/dev/ttyUSB0"); }

bool serialDevicePresent(const QString& path)
{
    struct stat st {};
    // stat follows links, so a link whose target is gone counts as not present.
    return ::stat(path.toLocal8Bit().constData(), &st) == 0;
}

namespace {

QString userName(uid_t uid)
{
    // The entry lies in storage that a later lookup may overwrite, so the name is copied out at
    // once. A user without an entry is shown by number.
    const passwd* pw = ::getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid)
{
    const group* gr = ::getgrgid(gid);
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(gid);
}

bool processHasGroup(gid_t gid)
{
    // Asked separately, since getgroups need not list the effective group.
    if (::getegid() == gid)
        return true;
    // A size of zero only asks how many groups there are.
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

bool accountHasGroup(gid_t gid)
{
    // Looks the account up in the user database, which already knows a group added since login;
    // processHasGroup() does not see that one until the next login.
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw)
        return false;
    int count = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    // With too little room the call fails and leaves the number needed in count: for 70 groups the
    // second try has space for 70.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0) {
        groups.resize(static_cast<std::size_t>(count));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &count) < 0)
            return false;
    }
    for (int i = 0; i < count; ++i)
        if (groups[static_cast<std::size_t>(i)] == gid)
            return true;
    return false;
}

} // namespace

DeviceFacts deviceFacts(const QString& path)
{
    DeviceFacts facts;
    const QByteArray native = path.toLocal8Bit();
    const QFileInfo info(path);
    // Noted before stat can return early, so the message about a missing device can still name
    // where a dangling link points.
    if (info.isSymLink())
        facts.linkTarget = info.symLinkTarget();
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) {
        facts.kind = DeviceFacts::Kind::Missing;
        return facts;
    }
    if (S_ISCHR(st.st_mode))
        facts.kind = DeviceFacts::Kind::CharDevice;
    else if (S_ISREG(st.st_mode))
        facts.kind = DeviceFacts::Kind::RegularFile;
    else if (S_ISDIR(st.st_mode))
        facts.kind = DeviceFacts::Kind::Directory;
    else
        facts.kind = DeviceFacts::Kind::Other;
    facts.owner = userName(st.st_uid);
    facts.group = groupName(st.st_gid);
    // Drops the file type and keeps the permission bits: 020660 becomes 0660.
    facts.mode = st.st_mode & 07777;
    // access() opens nothing, so a port held by another program is not disturbed.
    facts.mayReadWrite = ::access(native.constData(), R_OK | W_OK) == 0;
    facts.inGroupNow = processHasGroup(st.st_gid);
    facts.inGroupOnAccount = accountHasGroup(st.st_gid);
    return facts;
}

LossReason lossReason(const QString& path, const QSerialPort& port)
{
    if (!serialDevicePresent(path))
        return LossReason::Removed;
    // poll reports POLLHUP without being asked for it, and the zero timeout makes this a look, not
    // a wait.
    pollfd fd{static_cast<int>(port.handle()), POLLIN, 0};
    if (fd.fd >= 0 && ::poll(&fd, 1, 0) > 0 && (fd.revents & POLLHUP))
        return LossReason::HungUp;
    return LossReason::IoError;
}

bool writeByteNow(QSerialPort& port, char byte)
{
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return false;
    // The device's buffer full: a moment for room, a few times, no longer.
    constexpr int RoomWaits = 3;
    for (int waited = 0;;) {
        // Goes past QSerialPort's own buffer, so the byte does not wait there for the event loop.
        const ssize_t n = ::write(fd, &byte, 1);
        if (n == 1)
            return true;
        if (n < 0 && errno == EINTR)
            continue;
        // Only a full buffer uses up a wait; an interrupted write is simply repeated. Three waits
        // of at most 50 ms bound the delay to about 150 ms, and a fourth EAGAIN returns false.
        if (n < 0 && errno == EAGAIN && waited++ < RoomWaits) {
            pollfd room{fd, POLLOUT, 0};
            if (::poll(&room, 1, WriteLimitMs) > 0 && (room.revents & POLLOUT))
                continue;
        }
        return false;
    }
}

bool deviceHasInput(QSerialPort& port)
{
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return false;
    // poll, not FIONREAD: a terminal's poll first pushes through what the
    // driver has received but not yet handed to the line discipline.
    pollfd input{fd, POLLIN, 0};
    // Any event counts, an error or hang-up too, so true does not promise a byte.
    return ::poll(&input, 1, 0) > 0 && input.revents != 0;
}

DeviceWait awaitDeviceInput(QSerialPort& port, std::chrono::steady_clock::time_point until, int alsoFd,
                            bool* alsoReadable)
{
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return DeviceWait::Trouble;
    const auto left = until - std::chrono::steady_clock::now();
    // Kept apart from Deadline because nothing was looked at: after Deadline MSComm notes the
    // device as found empty, which would be unfounded here.
    if (left <= left.zero())
        return DeviceWait::Passed;
    // ppoll sleeps at least this long, never less: the wait never ends early.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
    // With 1.5 s left this gives 1 s and 500000000 ns; the nanosecond part has to stay below one
    // second.
    const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd watched[2] = {{fd, POLLIN, 0}, {alsoFd, POLLIN, 0}};
    // The second entry is counted only when the caller gave a descriptor.
    const int n = ::ppoll(watched, alsoFd >= 0 ? 2 : 1, &timeout, nullptr);
    if (n < 0)
        return errno == EINTR ? DeviceWait::Interrupted : DeviceWait::Trouble;
    if (n == 0)
        return DeviceWait::Deadline;
    // Anything at all on it (an error too) is told, so that it is not watched again.
    if (alsoFd >= 0 && watched[1].revents != 0 && alsoReadable != nullptr)
        *alsoReadable = true;
    // Trouble outranks input, so a hang-up with bytes still waiting is left to the event loop. No
    // event on the device means the other descriptor ended the sleep, which is told as
    // Interrupted.
    const short device = watched[0].revents;
    if (device & (POLLERR | POLLHUP | POLLNVAL))
        return DeviceWait::Trouble;
    return device != 0 ? DeviceWait::Input : DeviceWait::Interrupted;
}

qint64 readDeviceNow(QSerialPort& port, char* into, qint64 room)
{
    const int fd = static_cast<int>(port.handle());
    if (fd < 0)
        return -1;
    for (;;) {
        // Bypasses the port's buffer, so bytes already held there are older and must be taken
        // first, as MSComm::waitQuietly() does.
        const ssize_t n = ::read(fd, into, static_cast<size_t>(room));
        if (n >= 0)
            return n;
        if (errno == EINTR)
            continue;
        // Zero means nothing to read at the moment, -1 a real failure.
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    }
}

bool requestLowLatency(QSerialPort& port)
{
#ifdef Q_OS_LINUX
    const int fd = static_cast<int>(port.handle());
    // The driver's present settings are read first and written back with one flag added, so the
    // others stay as they were. A driver that refuses either call gives false.
    serial_struct serial{};
    if (fd < 0 || ::ioctl(fd, TIOCGSERIAL, &serial) != 0)
        return false;
    if (serial.flags & ASYNC_LOW_LATENCY)
        return true;
    serial.flags |= ASYNC_LOW_LATENCY;
    return ::ioctl(fd, TIOCSSERIAL, &serial) == 0;
#else
    Q_UNUSED(port);
    return false;
#endif
}

#endif

} // namespace kestra
