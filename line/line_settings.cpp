/*
 * Splits a settings text at its commas and accepts it only if all four fields are well formed; the
 * first bad one ends the parse with nothing. Each field is judged alone, so whether the device can
 * do the combination is left to the port.
 */
#include "line/line_settings.h"

#include <QStringList>

namespace kestra {

std::optional<LineSettings> parseLineSettings(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    // Empty fields are kept by split: "2400,N,8," has four and fails at the stop bits, "2400,N,8"
    // has three and fails here.
    if (fields.size() != 4)
        return std::nullopt;

    LineSettings s;
    bool ok = false;
    s.baud = fields[0].toInt(&ok);
    // Comparing with the number written back refuses spellings that toInt takes: "+2400" and
    // "02400" both give 2400 but are not "2400".
    if (!ok || s.baud <= 0 || fields[0] != QString::number(s.baud))
        return std::nullopt;

    // Only the five ASCII letters, either case: a Unicode case mapping would
    // take other characters for them.
    const QString& p = fields[1];
    // Any other field becomes a null string, which matches no letter below. U+017F, for one, would
    // turn into S in upper case.
    const QString parity = p.size() == 1 && p[0].unicode() < 128 ? p.toUpper() : QString();
    if (parity == QLatin1String("N"))
        s.parity = QSerialPort::NoParity;
    else if (parity == QLatin1String("E"))
        s.parity = QSerialPort::EvenParity;
    else if (parity == QLatin1String("O"))
        s.parity = QSerialPort::OddParity;
    else if (parity == QLatin1String("M"))
        s.parity = QSerialPort::MarkParity;
    else if (parity == QLatin1String("S"))
        s.parity = QSerialPort::SpaceParity;
    else
        return std::nullopt;

    if (fields[2] == QLatin1String("5"))
        s.dataBits = QSerialPort::Data5;
    else if (fields[2] == QLatin1String("6"))
        s.dataBits = QSerialPort::Data6;
    else if (fields[2] == QLatin1String("7"))
        s.dataBits = QSerialPort::Data7;
    else if (fields[2] == QLatin1String("8"))
        s.dataBits = QSerialPort::Data8;
    else
        return std::nullopt;

    if (fields[3] == QLatin1String("1"))
        s.stopBits = QSerialPort::OneStop;
    else if (fields[3] == QLatin1String("1.5"))
        s.stopBits = QSerialPort::OneAndHalfStop;
    else if (fields[3] == QLatin1String("2"))
        s.stopBits = QSerialPort::TwoStop;
    else
        return std::nullopt;
    return s;
}

} // namespace kestra
