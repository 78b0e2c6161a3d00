/*
 * Opens the same settings store anew for each call; rememberPort() writes the number as given, and
 * lastPort() lets only 1 and 2 back out.
 */
#include "windows/last_port.h"

#include <QSettings>

namespace kestra::windows {

namespace {

constexpr const char* Key = "ports/last";

QSettings settings() { return QSettings(QStringLiteral("KESTRA"), QStringLiteral("kestra")); }

} // namespace

int lastPort()
{
    const int port = settings().value(Key, 0).toInt();
    return port == 1 || port == 2 ? port : 0;
}

void rememberPort(int port)
{
    QSettings s = settings();
    s.setValue(Key, port);
}

} // namespace kestra::windows
