#include "exchange/answer_window.h"

#include "exchange/drive_line.h"

#include <algorithm>

namespace kestra {

AnswerWindow::AnswerWindow(DriveLine& line, Kind kind, int byte, TimePoint sentAt, TimePoint handedAt)
    : line_(line), kind_(kind), debt_(line.ledger().owe(kind, sentAt, byte)), sentAt_(sentAt), handedAt_(handedAt)
{
}

AnswerWindow::TimePoint AnswerWindow::end() const
{
    const TimePoint minimum = handedAt_ + line_.ledger().limits().minimumWindow;
    // A lost line brings no answer; the byte's 20 ms still hold.
    if (!line_.link().carries())
        return minimum;
    // Once the program is ending nothing is read any more: what a write's
    // bytes bring back no longer matters to anyone.
    if (kind_ == Kind::WriteByte && line_.ending())
        return minimum;
    return std::max(minimum, line_.ledger().windowEnd(debt_, sentAt_));
}

QByteArray AnswerWindow::wait()
{
    line_.waitUntil([this] { return end(); });
    line_.ledger().close(debt_, line_.clock().now());
    return line_.ledger().account(debt_).bytes;
}

int AnswerWindow::reading() const
{
    const LineLedger::Account& a = line_.ledger().account(debt_);
    if (debt_ == 0 || !a.paid || a.spoiled || a.bytes.size() != 1)
        return -1;
    return static_cast<unsigned char>(a.bytes[0]);
}

} // namespace kestra
