#include "exchange/register_exchange.h"

#include "exchange/answer_window.h"
#include "line/line_record.h"

namespace kestra {

namespace {

constexpr int WriteCommandOffset = 192;
constexpr bool isAddress(long long a) { return a >= 0 && a <= 63; }
constexpr bool isValue(long long v) { return v >= 0 && v <= 255; }

} // namespace

RegisterExchange::RegisterExchange(DriveLine& line, ExchangeVariables variables) : line_(line), v_(variables) {}

void RegisterExchange::FlushInput() { line_.takeArrived(); }

std::optional<RegisterExchange::Answer> RegisterExchange::send(Integer byte, AnswerWindow::Kind kind)
{
    LineClock& clock = line_.clock();
    const auto sentAt = clock.now();
    if (!line_.link().sendByte(byte))
        return std::nullopt;
    const auto handedAt = clock.now();
    emit line_.byteSent(byte, handedAt);
    AnswerWindow window(line_, kind, byte, sentAt, handedAt);
    QByteArray bytes = window.wait();
    return Answer{std::move(bytes), static_cast<Integer>(window.reading())};
}

void RegisterExchange::ShortWait()
{
    line_.runHeldActions();
    line_.pause(ShortWaitMs);
}

void RegisterExchange::LongWait()
{
    line_.runHeldActions();
    line_.pause(LongWaitMs);
}

ExchangeOutcome RegisterExchange::WriteRegister()
{
    // The inputs are taken before any held action runs, so an action that
    // sets the same variables for its own write cannot change this one.
    const Integer address = v_.address;
    const Integer value = v_.value;
    if (!isAddress(address) || !isValue(value))
        return ExchangeOutcome::OutOfRange;

    DriveLine::Exchange exchange(line_);
    if (!line_.usable())
        return ExchangeOutcome::LineDown;
    FlushInput();
    line_.waitInStep();
    v_.commandByte = static_cast<Integer>(address + WriteCommandOffset);
    auto answer = send(v_.commandByte, AnswerWindow::Kind::WriteByte);
    if (!answer)
        return ExchangeOutcome::LineDown;
    v_.answer = answer->bytes;
    // The command byte's window ended asking the device for what it holds.
    line_.takeDelivered();
    v_.valueByte = value;
    // A line lost after the command byte leaves nothing to send the value on.
    answer = send(v_.valueByte, AnswerWindow::Kind::WriteByte);
    if (!answer)
        return ExchangeOutcome::LineDown;
    v_.answer = answer->bytes;
    line_.takeDelivered();
    emit line_.registerWritten(address, value, line_.clock().now());
    return ExchangeOutcome::Done;
}

ExchangeOutcome RegisterExchange::ReadRegister(double address)
{
    // A byte of 64 or more would be taken by the drive as something else
    // (192 and up as a write command), so only 0 to 63 go out.
    const auto rounded = roundHalfEven(address, 0, 63);
    if (!rounded)
        return ExchangeOutcome::OutOfRange;
    return read(static_cast<Integer>(*rounded), true);
}

ExchangeOutcome RegisterExchange::OwnRead(Integer address)
{
    if (!isAddress(address))
        return ExchangeOutcome::OutOfRange;
    return read(address, false);
}

ExchangeOutcome RegisterExchange::read(Integer address, bool flushFirst)
{
    DriveLine::Exchange exchange(line_);
    if (line_.usable()) {
        // Without the flush, what arrived before the send is part of the
        // answer, and an answer of more than one byte reads -1.
        const QByteArray before = line_.takeArrived();
        line_.waitInStep();
        if (auto answer = send(address, AnswerWindow::Kind::Read)) {
            v_.answer = (flushFirst ? QByteArray() : before) + answer->bytes;
            v_.reading = flushFirst || before.isEmpty() ? answer->reading : Integer{-1};
            line_.takeDelivered();
            if (LineRecord* record = line_.port().lineRecord())
                record->reading(address, v_.reading);
            emit line_.readingTaken(address, v_.reading, line_.clock().now());
            return ExchangeOutcome::Done;
        }
    }
    // Nothing reached the drive: no answer to take.
    v_.answer.clear();
    v_.reading = -1;
    return ExchangeOutcome::LineDown;
}

} // namespace kestra
