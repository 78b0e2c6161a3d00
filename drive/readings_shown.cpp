/*
 * Turns raw drive readings into display text, ruling out the no-answer value before any conversion
 * sees it.
 */
#include "drive/readings_shown.h"

#include "drive/register_map.h"

namespace kestra {

bool isNoAnswer(Integer reading) { return reading == -1; }

QString StatusShown(Integer reading)
{
    if (isNoAnswer(reading))
        return NoAnswerText;
    const std::string_view status = StatusText(reading);
    return QString::fromLatin1(status.data(), static_cast<qsizetype>(status.size()));
}

QString CurrentShown(Integer reading)
{
    if (isNoAnswer(reading))
        return NoAnswerText;
    // A reading of 200 shows 252; 212 or more shows 0.
    return QString::number(CurrentFromReading(reading)) + QStringLiteral("  [mA]");
}

QString TemperatureShown(Integer reading)
{
    if (isNoAnswer(reading))
        return NoAnswerText;
    // Held to 106 through 151 first, so 128 shows 49.
    return QString::number(TemperatureFromReading(reading));
}

} // namespace kestra
