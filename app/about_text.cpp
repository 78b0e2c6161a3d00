/*
 * Turns the gathered facts into the plain text of the About box: a heading, a purpose line, a
 * blank line, the ports in the order given, then the line record.
 */
#include "app/about_text.h"

#include <QStringList>

namespace kestra {

QString aboutText(const AboutFacts& facts)
{
    QStringList lines{QStringLiteral("KESTRA %1").arg(facts.version),
                      QStringLiteral("Operator program for a variable-frequency motor drive on an RS-232 line."),
                      QString()};
    // Device and suffix go in through one arg call, so a "%3" inside a device path is not taken
    // for a place marker.
    for (const AboutFacts::Port& p : facts.ports)
        lines << QStringLiteral("COM%1: %2%3")
                     .arg(p.comPort)
                     .arg(p.device, p.inUse ? QStringLiteral(" (the drive's line)") : QString());
    lines << (facts.lineRecord.isEmpty() ? QStringLiteral("Line record: none kept")
                                         : QStringLiteral("Line record: %1").arg(facts.lineRecord));
    return lines.join(QLatin1Char('\n'));
}

} // namespace kestra
