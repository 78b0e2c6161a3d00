#pragma once
#include <QString>

namespace kestra {

// Why the windows have nowhere to go, or empty when they have. On a Unix desktop
// Qt finds its display through DISPLAY (X11) or WAYLAND_DISPLAY and aborts when
// neither is set; a platform chosen with QT_QPA_PLATFORM (offscreen, say) needs
// neither.
QString missingDisplay();

} // namespace kestra
