/*
 * Passes each reading on to its text box: three go through setExplainedText(), while the frequency
 * is set as plain text.
 */
#include "windows/panel_readouts.h"

#include "drive/readings_shown.h"
#include "windows/explained_text.h"
#include "windows/panel_controls.h"

#include <QLineEdit>

namespace kestra::windows {

namespace {

void showReading(QLineEdit* box, const QString& text)
{
    // The explanation is empty for any text but NoAnswerText, so the next real reading also clears
    // the old tooltip.
    setExplainedText(box, text, text == NoAnswerText ? NoAnswerExplained : QString());
}

} // namespace

PanelReadouts::PanelReadouts(const PanelControls& controls)
    : status_(controls.status),
      current_(controls.current),
      temperature_(controls.temperature),
      frequency_(controls.data)
{
}

void PanelReadouts::showStatus(const QString& text) { showReading(status_, text); }
void PanelReadouts::showCurrent(const QString& text) { showReading(current_, text); }
void PanelReadouts::showTemperature(const QString& text) { showReading(temperature_, text); }
void PanelReadouts::showFrequency(const QString& text)
{
    // Setting the same text again would move the cursor and drop the selection in a box the
    // operator may type in.
    if (frequency_->text() != text)
        frequency_->setText(text);
}

} // namespace kestra::windows
