/*
 * Reads a port's environment variable afresh at each call; one that is set but empty counts as
 * unset, so the system's default device is used.
 */
#include "line/port_names.h"

#include "line/serial_device.h"

#include <QtGlobal>

namespace kestra {

QString comPortVariable(int comPort) { return QStringLiteral("KESTRA_COM%1").arg(comPort); }

bool comPortFromEnvironment(int comPort)
{
    return !qEnvironmentVariable(comPortVariable(comPort).toLatin1().constData()).isEmpty();
}

QString devicePathForComPort(int comPort)
{
    const QString fromEnvironment = qEnvironmentVariable(comPortVariable(comPort).toLatin1().constData());
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return defaultSerialDevice(comPort);
}

} // namespace kestra
