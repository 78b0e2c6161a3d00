#pragma once

#include "windows/window_definition.h"

namespace kestra::windows {

const WindowDefinition& BaudDefinition();  // the port selection window
const WindowDefinition& PanelDefinition(); // the control panel, Form2
const WindowDefinition& CycleDefinition(); // the cycle window, Form1

} // namespace kestra::windows
