#include "windows/system_colour.h"

#include <QGuiApplication>
#include <QPalette>

namespace kestra::windows {

namespace {

QColor fromPalette(QPalette::ColorRole role) { return QGuiApplication::palette().color(QPalette::Active, role); }

} // namespace

QColor systemColour(SystemColour c)
{
    switch (c) {
    case SystemColour::BtnFace:
        return fromPalette(QPalette::Button);
    case SystemColour::BtnText:
        return fromPalette(QPalette::ButtonText);
    case SystemColour::Window:
        return fromPalette(QPalette::Base);
    case SystemColour::WindowText:
        return fromPalette(QPalette::Text);
    case SystemColour::BtnHighlight:
        return fromPalette(QPalette::Light);
    // No palette role stands for these three, so they keep fixed colours. They are the
    // control panel's backgrounds at start, during a reset of the drive's microcontroller
    // and after it, and the operator tells the reset by them: they must differ from one
    // another, which the classic scheme does not give (there the inactive caption text and
    // the active border are the same light grey). So the start colour is the warm light
    // grey of the classic 3-D face, the border a cooler middle grey and the workspace the
    // classic dark grey.
    case SystemColour::InactiveCaptionText:
        return QColor(212, 208, 200);
    case SystemColour::ActiveBorder:
        return QColor(180, 180, 180);
    case SystemColour::AppWorkspace:
        return QColor(128, 128, 128);
    }
    return fromPalette(QPalette::Window);
}

} // namespace kestra::windows
