/*
 * Builds the name of a per-port environment variable and falls back to a serial device path, which
 * counts from 0 where COM ports count from 1.
 */
#include "link/port_names.h"

#include <QByteArray>
#include <QtGlobal>

namespace kestra {

QString devicePathForComPort(int comPort)
{
    const QByteArray variable = "KESTRA_COM" + QByteArray::number(comPort);
    const QString fromEnvironment = qEnvironmentVariable(variable.constData());
    // A variable that is set but empty counts as unset.
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QStringLiteral("/dev/ttyS%1").arg(comPort - 1);
}

} // namespace kestra
