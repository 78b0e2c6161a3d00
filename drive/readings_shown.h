#pragma once
#include "drive/integer.h"

#include <QString>

namespace kestra {

// What the status, current and temperature boxes show for a reading. A
// reading of -1 is no measurement at all (the drive did not answer with one
// byte): converting it would show a short circuit, 4473 mA and 0, which the
// drive never reported, so these boxes say that no answer came instead.
inline const QString NoAnswerText = QStringLiteral("NO ANSWER");
inline const QString NoAnswerExplained =
    QStringLiteral("The drive did not answer this read with one byte; check that it is powered and connected.");

bool isNoAnswer(Integer reading);
QString StatusShown(Integer reading);      // the status message
QString CurrentShown(Integer reading);     // the mA digits, two blanks, "[mA]"
QString TemperatureShown(Integer reading); // the temperature's digits

} // namespace kestra
