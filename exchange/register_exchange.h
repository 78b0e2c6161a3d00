#pragma once
#include "drive/integer.h"
#include "exchange/answer_window.h"
#include "exchange/drive_line.h"
#include "exchange/line_limits.h"

#include <QByteArray>

#include <optional>

namespace kestra {

// A window's own variables that carry the inputs and results of its
// exchanges. Each window binds its own named variables here.
struct ExchangeVariables {
    Integer& address;     // register address for a write
    Integer& value;       // value for a write
    Integer& commandByte; // command byte last sent by a write
    Integer& valueByte;   // value byte last sent by a write
    QByteArray& answer;   // text of the last answer read
    Integer& reading;     // reading of the last read: the single byte's code, or -1
};

enum class ExchangeOutcome {
    Done,       // the bytes went out (whether the drive answered is in the reading)
    OutOfRange, // an address outside 0 to 63 or a value outside 0 to 255: nothing was sent
    LineDown,   // the line cannot carry bytes: nothing was sent
};

// The byte protocol with the drive: a write is the command byte (address +
// 192) and the value byte, a read is the address byte answered by one byte;
// every byte sent is followed by its answer window (at least 20 ms, longer
// while an answer the line delivers late is still coming), and what arrived
// in it is the answer. One instance per window, on that window's variables;
// all share the panel's line.
class RegisterExchange {
public:
    static constexpr int ShortWaitMs = static_cast<int>(BytePacing.count());
    static constexpr int LongWaitMs = 100;

    RegisterExchange(DriveLine& line, ExchangeVariables variables);

    void FlushInput();
    // Pauses between exchanges; operator actions held meanwhile run here.
    void ShortWait();
    void LongWait();

    // Writes `value` to `address` from the window's variables.
    ExchangeOutcome WriteRegister();
    // Reads the register whose number is `address` rounded, halves to even.
    ExchangeOutcome ReadRegister(double address);
    // A read without the flush before the send: address byte, wait, answer, flush.
    ExchangeOutcome OwnRead(Integer address);

    DriveLine& line() { return line_; }

private:
    struct Answer {
        QByteArray bytes; // what came in the byte's window
        Integer reading;  // the byte that answered it alone, or -1
    };
    // Sends one byte and waits out its answer window; nothing when the byte could not go out.
    std::optional<Answer> send(Integer byte, AnswerWindow::Kind kind);
    // The address byte, the wait and the answer; flushed first or not.
    ExchangeOutcome read(Integer address, bool flushFirst);

    DriveLine& line_;
    ExchangeVariables v_;
};

} // namespace kestra
