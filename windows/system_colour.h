#pragma once

#include <QColor>

namespace kestra::windows {

// The desktop colours a window definition refers to by name. The values are the classic
// system colour indices, so a colour can be named by its number where the drive panel's
// documentation does.
enum class SystemColour {
    ActiveBorder = 10,
    AppWorkspace = 12,
    BtnFace = 15,
    BtnText = 18,
    InactiveCaptionText = 19,
    BtnHighlight = 20,
    Window = 5,
    WindowText = 8,
};

// The colour as the desktop shows it now; ask again after the application palette changes.
QColor systemColour(SystemColour c);

} // namespace kestra::windows
