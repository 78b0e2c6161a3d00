/*
 * Judges from environment variables alone, without connecting to a display, so it can run before
 * QApplication is constructed.
 */
#include "app/display_check.h"

#include <QtGlobal>

namespace kestra {

QString missingDisplay()
{
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // One non-empty variable is enough; one set to an empty string counts as unset.
    for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (!qEnvironmentVariableIsEmpty(variable))
            return {};
    return QStringLiteral("kestra: no display: neither DISPLAY nor WAYLAND_DISPLAY is set; start it from a desktop "
                          "session (or under xvfb-run)");
#else
    return {};
#endif
}

} // namespace kestra
