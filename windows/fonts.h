#pragma once

#include "windows/window_definition.h"

#include <QFont>

namespace kestra::windows {

// The font a table asks for, falling back to the close face where the family is absent.
// Sizes are points: at 96 dpi 8.25 points make an 11-pixel font.
QFont fontFor(const FontDefinition& definition);

} // namespace kestra::windows
