#include "link/register_exchange.h"

#include "link/answer_window.h"
#include "link/paced_wait.h"

namespace kestra {

namespace {

constexpr int WriteCommandOffset = 192;
constexpr bool isAddress(long long a) { return a >= 0 && a <= 63; }
constexpr bool isValue(long long v) { return v >= 0 && v <= 255; }

} // namespace

RegisterExchange::RegisterExchange(DriveLine& line, ExchangeVariables variables) : line_(line), v_(variables) {}

void RegisterExchange::FlushInput() { line_.port().Input(); }

std::optional<QByteArray> RegisterExchange::send(Integer byte, AnswerWindow::Kind kind)
{
    const auto sentAt = AnswerWindow::Clock::now();
    if (!line_.port().Output(byte))
        return std::nullopt;
    const auto handedAt = AnswerWindow::Clock::now();
    AnswerWindow::noteSent(line_.port(), kind, byte, handedAt);
    return AnswerWindow(line_.port(), kind, sentAt, handedAt).wait();
}

void RegisterExchange::ShortWait()
{
    line_.runHeldActions();
    pacedWait(ShortWaitMs);
}

void RegisterExchange::LongWait()
{
    line_.runHeldActions();
    pacedWait(LongWaitMs);
}

void RegisterExchange::takeAnswer(QByteArray answer)
{
    v_.answer = std::move(answer);
    v_.reading = v_.answer.size() == 1 ? static_cast<Integer>(static_cast<unsigned char>(v_.answer[0])) : Integer{-1};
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
    v_.commandByte = static_cast<Integer>(address + WriteCommandOffset);
    auto answer = send(v_.commandByte, AnswerWindow::Kind::WriteByte);
    if (!answer)
        return ExchangeOutcome::LineDown;
    v_.answer = *answer;
    FlushInput();
    v_.valueByte = value;
    // A line lost after the command byte leaves nothing to send the value on.
    answer = send(v_.valueByte, AnswerWindow::Kind::WriteByte);
    if (!answer)
        return ExchangeOutcome::LineDown;
    v_.answer = *answer;
    FlushInput();
    emit line_.registerWritten(address, value, std::chrono::steady_clock::now());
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
        if (flushFirst)
            FlushInput();
        // Without the flush, what arrived before the send is part of the answer.
        const QByteArray before = flushFirst ? QByteArray() : line_.port().Input();
        if (auto answer = send(address, AnswerWindow::Kind::Read)) {
            takeAnswer(before + *answer);
            FlushInput();
            emit line_.readingTaken(address, v_.reading, std::chrono::steady_clock::now());
            return ExchangeOutcome::Done;
        }
    }
    // Nothing reached the drive: no answer to take.
    v_.answer.clear();
    v_.reading = -1;
    return ExchangeOutcome::LineDown;
}

} // namespace kestra
