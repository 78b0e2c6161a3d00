// Numbers at the edges of what the line carries, typed as the operator types
// them, followed from the text through Val and the rounding to the bytes
// that reach the drive: a read's address byte, a write's command byte or a
// write's value byte, or nothing at all.
#include "drive/integer.h"
#include "drive/typed_register.h"
#include "drive/val.h"
#include "link_fixture.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kestra::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr double Largest = std::numeric_limits<double>::max();

struct TypedNumber {
    std::string text;
    double val;                     // Val of the text
    std::optional<Integer> integer; // rounded to an Integer, ties to even; none when no Integer carries it
    // What RD and WR send for it in the address box, and WR in the data box: none for a
    // text without a number in either box, since that 0 was never typed.
    std::optional<std::uint8_t> readAddress;
    std::optional<std::uint8_t> writeCommand;
    std::optional<std::uint8_t> writeValue;
};

std::string shown(const std::string& text)
{
    std::string out;
    for (unsigned char c : text)
        out += (c < 32 || c >= 127) ? "\\x" + std::to_string(c) : std::string(1, static_cast<char>(c));
    return '"' + out + '"';
}

// The bytes that go out when every part is there, else none.
Bytes expected(std::optional<std::uint8_t> only) { return only ? Bytes{*only} : Bytes{}; }
Bytes expected(std::optional<std::uint8_t> first, std::optional<std::uint8_t> second)
{
    return first && second ? Bytes{*first, *second} : Bytes{};
}

// clang-format off
const std::vector<TypedNumber> TypedNumbers = {
    // the register address range
    {"63",                 63,          63,     63,  255, 63},
    {"64",                 64,          64,     {},  {},  64},
    {"63.5",               63.5,        64,     {},  {},  64},   // the tie goes to the even 64
    {"63.49999999999999",  63.49999999999999, 63, 63, 255, 63},
    {"62.5",               62.5,        62,     62,  254, 62},
    {"-0.5",               -0.5,        0,      0,   192, 0},    // rounds to 0
    {"-0.5000001",         -0.5000001,  -1,     {},  {},  {}},
    {"-1",                 -1,          -1,     {},  {},  {}},
    // the register value range
    {"255",                255,         255,    {},  {},  255},
    {"255.5",              255.5,       256,    {},  {},  {}},
    {"254.5",              254.5,       254,    {},  {},  254},
    {"256",                256,         256,    {},  {},  {}},
    // the Integer range
    {"32767",              32767,       32767,  {},  {},  {}},
    {"32767.5",            32767.5,     {},     {},  {},  {}},   // 32768 is no Integer
    {"32768",              32768,       {},     {},  {},  {}},
    {"-32768",             -32768,      -32768, {},  {},  {}},
    {"-32768.5",           -32768.5,    -32768, {},  {},  {}},   // the tie goes to the even -32768
    {"-32769",             -32769,      {},     {},  {},  {}},
    // exponents, huge and tiny
    {"6.3e1",              63,          63,     63,  255, 63},
    {"630E-1",             63,          63,     63,  255, 63},
    {".63e+2",             63,          63,     63,  255, 63},
    {"1e308",              1e308,       {},     {},  {},  {}},
    {"1e309",              Largest,     {},     {},  {},  {}},
    {"-1e99999999999999999999", -Largest, {},   {},  {},  {}},
    {"1e-99999",           0,           0,      0,   192, 0},
    {"0",                  0,           0,      0,   192, 0},
    {"-.0",                0,           0,      0,   192, 0},    // a typed zero is a number
    {".",                  0,           0,      {},  {},  {}},
    {"abc",                0,           0,      {},  {},  {}},
    {"\xc3\xbc\xe2\x82\xac", 0,          0,      {},  {},  {}},   // "ü€" in UTF-8
    {"0x18",               0,           0,      {},  {},  {}},   // hexadecimal is no number Val reads
    {" -0X7",              0,           0,      {},  {},  {}},
    {"7e",                 7,           7,      7,   199, 7},    // an exponent without digits is not part of the number
    // empty, blanks and signs
    {"",                   0,           0,      {},  {},  {}},   // no number: refused in either box
    {"   ",                0,           0,      {},  {},  {}},   // no number: refused in either box
    {" \t 7",              7,           7,      7,   199, 7},
    {"+63",                63,          63,     63,  255, 63},
    {"0063",               63,          63,     63,  255, 63},
    {"--1",                0,           0,      {},  {},  {}},   // no number: refused in either box
    {"- 1",                0,           0,      {},  {},  {}},   // no number: refused in either box
    {"6 3",                6,           6,      6,   198, 6},
    // NUL and control characters
    {std::string("\0" "63", 3), 0,      0,      {},  {},  {}},   // no number: refused in either box
    {std::string("63\0" "9", 4), 63,    63,     63,  255, 63},
    {"\v7",                0,           0,      {},  {},  {}},    // only blanks and tabs are skipped
    {"\r\n7",              0,           0,      {},  {},  {}},   // no number: refused in either box
    {"7\x7f",              7,           7,      7,   199, 7},
    {"\xff" "7",           0,           0,      {},  {},  {}},   // no number: refused in either box
};
// clang-format on

// A read answered by the register's own number, so a reading names the
// address that went out; value bytes after a command byte get no answer.
class TypedNumbersOnTheLine : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        far->setResponder(
            answeringReads([](std::uint8_t address) { return std::string(1, static_cast<char>(address)); }));
    }

    // Everything the line carried since the last look, after a read of
    // register 1 that marks the end: anything sent before it shows up.
    Bytes sentThenMark()
    {
        EXPECT_EQ(exchange->ReadRegister(1), ExchangeOutcome::Done);
        Bytes seen = far->bytes();
        far->clear();
        EXPECT_FALSE(seen.empty());
        EXPECT_EQ(seen.back(), 1);
        if (!seen.empty())
            seen.pop_back();
        return seen;
    }

    // WR as the panel decides it: each text rounded to an Integer, anything
    // the line cannot carry refused before anything goes out.
    ExchangeOutcome writeTyped(const std::string& addressText, const std::string& dataText)
    {
        const auto typed = typedWrite(addressText, dataText);
        const auto* write = std::get_if<TypedWrite>(&typed);
        if (!write)
            return ExchangeOutcome::OutOfRange;
        vars.Ram_Number = write->address;
        vars.VVaalluuee = write->value;
        return exchange->WriteRegister();
    }
};

TEST(TypedNumber, ValAndTheIntegerRounding)
{
    for (const auto& c : TypedNumbers) {
        EXPECT_EQ(Val(c.text), c.val) << shown(c.text);
        EXPECT_EQ(toInteger(Val(c.text)), c.integer) << shown(c.text);
    }
}

TEST_F(TypedNumbersOnTheLine, ReadSendsTheRoundedAddressOrNothing)
{
    for (const auto& c : TypedNumbers) {
        // RD as the panel decides it: the address box's number, or nothing sent.
        const auto address = typedAddress(c.text);
        const auto* number = std::get_if<Integer>(&address);
        EXPECT_EQ(number != nullptr, c.readAddress.has_value()) << shown(c.text);
        const ExchangeOutcome outcome = number ? exchange->ReadRegister(*number) : ExchangeOutcome::OutOfRange;
        EXPECT_EQ(outcome, c.readAddress ? ExchangeOutcome::Done : ExchangeOutcome::OutOfRange) << shown(c.text);
        if (c.readAddress) {
            EXPECT_EQ(vars.NumMyB, *c.readAddress) << shown(c.text);
        }
        EXPECT_EQ(sentThenMark(), expected(c.readAddress)) << shown(c.text);
    }
}

TEST_F(TypedNumbersOnTheLine, WriteSendsAWholeWriteOrNothing)
{
    for (const auto& c : TypedNumbers) {
        // as the address, with a value that always fits
        EXPECT_EQ(writeTyped(c.text, "7"), c.writeCommand ? ExchangeOutcome::Done : ExchangeOutcome::OutOfRange)
            << shown(c.text);
        EXPECT_EQ(sentThenMark(), expected(c.writeCommand, 7)) << shown(c.text);
        // as the value, to register 5
        EXPECT_EQ(writeTyped("5", c.text), c.writeValue ? ExchangeOutcome::Done : ExchangeOutcome::OutOfRange)
            << shown(c.text);
        EXPECT_EQ(sentThenMark(), expected(197, c.writeValue)) << shown(c.text);
    }
}

} // namespace
} // namespace kestra::test
