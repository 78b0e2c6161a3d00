/*
 * Builds the operator's sentences from a port's identity, Qt's error and facts gathered
 * beforehand, without touching the device. openFailureText() wraps the reason that reasonFor()
 * picks; that looks at what lies at the path before it looks at Qt's error, and hands a refused
 * device to permissionDenied(). The texts for a lost line follow from the LossReason alone.
 */
#include "line/port_messages.h"

namespace kestra {

namespace {

using Kind = DeviceFacts::Kind;

// At least four octal digits, padded with zeros: a mode of 432 gives "0660".
QString octal(unsigned mode) { return QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0')); }

QString pointElsewhere(const PortIdentity& port)
{
    return QStringLiteral("set %1 to the adapter's device, e.g. %2").arg(port.variable, exampleAdapterDevice());
}

QString notSerial(const PortIdentity& port, const QString& what)
{
    return QStringLiteral("it is %1, not a serial port; %2").arg(what, pointElsewhere(port));
}

QString permissionDenied(const DeviceFacts& facts)
{
    // Read and write are both needed: mode 0640 leaves only 0040 of the mask, so the group may not
    // open the device.
    const bool groupMayOpen = (facts.mode & 0060) == 0060;
    const QString ownership =
        QStringLiteral("the device is owned by %1:%2 with mode %3").arg(facts.owner, facts.group, octal(facts.mode));
    // Tested before any membership, because joining the group would not help when its bits deny
    // access, and the root group is not one to send a user to.
    if (facts.group == QLatin1String("root") || !groupMayOpen) {
        const QString why = facts.group == QLatin1String("root")
                                ? QStringLiteral("its group is root")
                                : QStringLiteral("its group may not read and write it");
        return QStringLiteral("permission denied: %1; %2, so the device's permissions must change, not your groups "
                              "(a udev rule giving it an ordinary group, e.g. GROUP=\"dialout\", MODE=\"0660\")")
            .arg(ownership, why);
    }
    // Must come before the account's groups: a group the process already has is usually on the
    // account too, and logging in again would then change nothing.
    if (facts.inGroupNow)
        return QStringLiteral("permission denied although this program runs in group \"%1\" (%2); check the "
                              "device's access rules")
            .arg(facts.group, ownership);
    if (facts.inGroupOnAccount)
        return QStringLiteral("permission denied: the device belongs to group \"%1\", which your account has but "
                              "this login does not yet; log out and in again")
            .arg(facts.group);
    // The group is on neither the process nor the account. The one argument fills both places
    // marked %1.
    return QStringLiteral("permission denied: the device belongs to group \"%1\"; ask to be added to group \"%1\", "
                          "then log in again")
        .arg(facts.group);
}

QString reasonFor(const PortIdentity& port, QSerialPort::SerialPortError error, const QString& systemText,
                  const DeviceFacts& facts)
{
    // Comes first because for a missing path deviceFacts() returns before it fills in owner, group
    // and mode.
    if (facts.kind == Kind::Missing || error == QSerialPort::DeviceNotFoundError) {
        const QString gone =
            facts.linkTarget.isEmpty()
                ? QStringLiteral("no such device")
                : QStringLiteral("no such device (the link points at %1, which is not there)").arg(facts.linkTarget);
        return QStringLiteral("%1; plug the adapter in, or %2").arg(gone, pointElsewhere(port));
    }
    // The wrong kind of file decides the reason whatever error Qt gave; a character device goes on
    // to the tests below.
    switch (facts.kind) {
    case Kind::RegularFile:
        return notSerial(port, QStringLiteral("a regular file"));
    case Kind::Directory:
        return notSerial(port, QStringLiteral("a directory"));
    case Kind::Other:
        return QStringLiteral("it is not a character device, so not a serial port; %1").arg(pointElsewhere(port));
    default:
        break;
    }
    // Qt reports a port held by another program and a device this user may
    // not open alike; whether the user may open it at all tells them apart.
    if (error == QSerialPort::PermissionError)
        return facts.mayReadWrite ? QStringLiteral("the port is in use by another program") : permissionDenied(facts);
    return QStringLiteral("the device would not open as a serial port (%1)").arg(systemText);
}

} // namespace

QString openFailureText(const PortIdentity& port, QSerialPort::SerialPortError error, const QString& systemText,
                        const DeviceFacts& facts)
{
    // One arg() call fills all three places in a single pass, so a path or reason that itself
    // contains "%2" is left as it is.
    return QStringLiteral("Cannot open %1 (%2): %3")
        .arg(port.com, port.path, reasonFor(port, error, systemText, facts));
}

QString lossReasonText(LossReason reason)
{
    switch (reason) {
    case LossReason::Removed:
        return QStringLiteral("the device was removed");
    case LossReason::HungUp:
        return QStringLiteral("the line hung up");
    case LossReason::IoError:
        break;
    }
    // IoError ends here, as would a value outside the enum.
    return QStringLiteral("the device stopped answering (input/output error)");
}

QString lossReasonWord(LossReason reason)
{
    switch (reason) {
    case LossReason::Removed:
        return QStringLiteral("REMOVED");
    case LossReason::HungUp:
        return QStringLiteral("HUNG UP");
    case LossReason::IoError:
        break;
    }
    return QStringLiteral("I/O ERROR");
}

QString lineLostText(const PortIdentity& port, LossReason reason)
{
    return QStringLiteral("The line to the drive on %1 (%2) was lost: %3.")
        .arg(port.com, port.path, lossReasonText(reason));
}

} // namespace kestra
