#pragma once

#include <QString>

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace kestra::windows {

// Shows `text` in a control with the tooltip that explains it. The explanation belongs to
// that text: as soon as the control shows another text, whether through this call or a
// plain setText, the tooltip is gone (a text box drops it at once, a label or button at
// its next paint and never shows it meanwhile). An empty explanation shows the text and
// drops any earlier explanation.
void setExplainedText(QLabel* control, const QString& text, const QString& explanation = {});
void setExplainedText(QLineEdit* control, const QString& text, const QString& explanation = {});
void setExplainedText(QAbstractButton* control, const QString& text, const QString& explanation = {});

} // namespace kestra::windows
