// RD and WR as the panel makes them, on a real line: the typed texts go
// through Val (and, for a write, the rounding to an Integer), the register
// exchange decides what goes out, and a pseudo-terminal's far end records
// every byte. Whatever is typed, a read puts one address byte 0 to 63 on the
// line, a write a command byte 192 to 255 followed by the value byte, each
// the typed number rounded, or nothing goes out and the outcome says so.
//
// Every exchange costs its 20 ms waits, so a run of this target is bounded
// by time, not by a number of inputs.
#include "drive/integer.h"
#include "drive/typed_register.h"
#include "drive/val.h"
#include "exchange/drive_line.h"
#include "exchange/register_exchange.h"
#include "pty_far_end.h"

#include <QByteArray>
#include <QCoreApplication>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

using namespace kestra;
using kestra::test::answeringReads;
using kestra::test::PtyFarEnd;

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

void require(bool condition, const char* what)
{
    if (!condition)
        fail(what);
}

// What the drive answers to a read of each address, so a reading can be
// traced to the address that was sent.
std::uint8_t answerFor(std::uint8_t address) { return static_cast<std::uint8_t>(address * 7 + 3); }

struct Rig {
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<PtyFarEnd> far;
    std::unique_ptr<DriveLine> line;
    Integer Ram_Number = 0, VVaalluuee = 0, NumMyB = 0, MyNumA = 0;
    QByteArray StrString;
    std::unique_ptr<RegisterExchange> exchange;
    // Every byte the line should have carried since the far end was last cleared.
    std::vector<std::uint8_t> expected;
};

Rig* rig = nullptr;

// A write's value byte must not be taken for a read: the responder keeps
// track of which byte it is looking at.
void answerReads(PtyFarEnd& far)
{
    far.setResponder(
        answeringReads([](std::uint8_t address) { return std::string(1, static_cast<char>(answerFor(address))); }));
}

// Each byte on the line is a read's address byte (0 to 63), or a command
// byte (192 to 255) and the value byte after it; nothing else, and exactly
// the bytes the outcomes announced.
void checkLine()
{
    const auto seen = rig->far->bytes();
    for (std::size_t i = 0; i < seen.size(); ++i) {
        if (seen[i] >= 192) {
            require(i + 1 < seen.size(), "a command byte went out without its value byte");
            ++i;
        } else {
            require(seen[i] <= 63, "a byte from 64 to 191 went out");
        }
    }
    require(seen == rig->expected, "the line carried other bytes than the outcomes announced");
    rig->far->clear();
    rig->expected.clear();
}

void read(double address)
{
    const ExchangeOutcome outcome = rig->exchange->ReadRegister(address);
    // 63.5 rounds to 64, and -0.5 to 0: the even neighbours.
    const bool carried = address >= -0.5 && address < 63.5;
    if (!carried) {
        require(outcome == ExchangeOutcome::OutOfRange, "a read outside 0 to 63 was not refused");
        return;
    }
    require(outcome == ExchangeOutcome::Done, "a read inside 0 to 63 did not go out");
    const auto byte = static_cast<std::uint8_t>(std::nearbyint(address));
    const double gap = std::fabs(byte - address);
    require(gap < 0.5 || (gap == 0.5 && byte % 2 == 0), "the address byte is not the nearest whole number, ties even");
    rig->expected.push_back(byte);
    require(rig->NumMyB == answerFor(byte), "the reading is not the answer to the address sent");
}

void write(std::optional<Integer> address, std::optional<Integer> value)
{
    // The panel refuses a number no Integer can carry before it reaches the exchange.
    if (!address || !value)
        return;
    rig->Ram_Number = *address;
    rig->VVaalluuee = *value;
    const ExchangeOutcome outcome = rig->exchange->WriteRegister();
    const bool carried = *address >= 0 && *address <= 63 && *value >= 0 && *value <= 255;
    if (!carried) {
        require(outcome == ExchangeOutcome::OutOfRange, "a write outside the ranges was not refused");
        return;
    }
    require(outcome == ExchangeOutcome::Done, "a write inside the ranges did not go out");
    rig->expected.push_back(static_cast<std::uint8_t>(*address + 192));
    rig->expected.push_back(static_cast<std::uint8_t>(*value));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    rig = new Rig;
    rig->app = std::make_unique<QCoreApplication>(*argc, *argv);
    rig->far = std::make_unique<PtyFarEnd>();
    answerReads(*rig->far);
    qputenv("KESTRA_COM1", QByteArray::fromStdString(rig->far->slavePath()));
    rig->line = std::make_unique<DriveLine>();
    if (!rig->line->port().setCommPort(1) || !rig->line->port().setPortOpen(true) ||
        !rig->line->port().setSettings("2400,N,8,1"))
        fail(qPrintable("the line would not open: " + rig->line->port().errorText()));
    rig->exchange =
        std::make_unique<RegisterExchange>(*rig->line, ExchangeVariables{rig->Ram_Number, rig->VVaalluuee, rig->NumMyB,
                                                                         rig->MyNumA, rig->StrString, rig->NumMyB});
    return 0;
}

// The first byte chooses the form: the address and data texts as typed
// (split at the first byte 0x1f, NUL and every other byte staying in the
// texts), or a write of two raw 16-bit Integers, which reaches every
// Integer the texts can only approach.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        if (rest.size() < 4)
            return 0;
        std::int16_t a, v;
        std::memcpy(&a, rest.data(), 2);
        std::memcpy(&v, rest.data() + 2, 2);
        write(a, v);
    } else {
        const auto split = rest.find('\x1f');
        const std::string_view addressText = rest.substr(0, split);
        const std::string_view dataText = split == std::string_view::npos ? std::string_view{} : rest.substr(split + 1);
        const double address = Val(addressText);
        require(std::isfinite(address), "Val gave a number that is not finite");
        if (data[0] & 2) {
            // WR as the panel decides it: a whole write, or a refusal naming the right box.
            const auto typed = typedWrite(addressText, dataText);
            if (const auto* w = std::get_if<TypedWrite>(&typed)) {
                write(w->address, w->value);
            } else {
                const auto a = toInteger(address);
                const bool inRange = a && *a >= 0 && *a <= 63;
                const bool addressRefused = !std::holds_alternative<Integer>(typedAddress(addressText));
                require((std::get<TypedRefusal>(typed) == TypedRefusal::Address) == addressRefused,
                        "the refusal names the wrong box");
                // An address text without a number, or outside 0 to 63, never writes a register;
                // one that is refused though it reads as a number in range is one nobody typed
                // as such ("0x18").
                if (!BeginsWithNumber(addressText) || !inRange)
                    require(addressRefused, "an address that is no register went out");
                else if (addressRefused)
                    require(addressText.find_first_of("xX") != std::string_view::npos,
                            "an address in range was refused");
            }
        } else {
            read(address);
        }
    }
    checkLine();
    return 0;
}
