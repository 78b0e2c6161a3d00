// A settings text is accepted only in its one well-formed shape: whatever
// else is handed in is refused, never read as some default.
#include "line/line_settings.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

using namespace kestra;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

QString parityLetter(QSerialPort::Parity p)
{
    switch (p) {
    case QSerialPort::NoParity:
        return "N";
    case QSerialPort::EvenParity:
        return "E";
    case QSerialPort::OddParity:
        return "O";
    case QSerialPort::MarkParity:
        return "M";
    case QSerialPort::SpaceParity:
        return "S";
    default:
        std::abort();
    }
}

QString stopText(QSerialPort::StopBits s)
{
    switch (s) {
    case QSerialPort::OneStop:
        return "1";
    case QSerialPort::OneAndHalfStop:
        return "1.5";
    case QSerialPort::TwoStop:
        return "2";
    default:
        std::abort();
    }
}

void check(const QString& text)
{
    const auto s = parseLineSettings(text);
    if (!s)
        return;
    require(s->baud > 0);
    require(s->dataBits >= QSerialPort::Data5 && s->dataBits <= QSerialPort::Data8);
    // Accepted means the text is exactly the settings written out, the
    // parity letter as a plain ASCII capital or small letter.
    const QString letter = parityLetter(s->parity);
    const QString data = QString::number(int(s->dataBits));
    const QString written = QString::number(s->baud) + "," + letter + "," + data + "," + stopText(s->stopBits);
    const QString small = QString::number(s->baud) + "," + letter.toLower() + "," + data + "," + stopText(s->stopBits);
    require(text == written || text == small);
    const auto again = parseLineSettings(written);
    require(again && again->baud == s->baud && again->parity == s->parity && again->dataBits == s->dataBits &&
            again->stopBits == s->stopBits);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* chars = reinterpret_cast<const char*>(data);
    const auto length = static_cast<qsizetype>(size);
    check(QString::fromUtf8(chars, length));
    check(QString::fromLatin1(chars, length));
    return 0;
}
