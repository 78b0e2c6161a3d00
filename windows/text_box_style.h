#pragma once

class QLineEdit;

namespace kestra::windows {

// Gives a text box the plain sunken frame of the drive's own windows: straight
// lines, drawn without anti-aliasing. A readout repaints its whole box for each
// new reading, and the rounded, smoothed frame of the desktop's default style
// cost most of that paint.
void drawAsPlainTextBox(QLineEdit* box);

} // namespace kestra::windows
