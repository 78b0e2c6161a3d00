// What the operator types becomes a number through Val and then an Integer
// or a register address through the round-half-even helpers. Whatever the
// text, the number stays finite, the documented parsing rules hold, and a
// rounded result is either the nearest whole number inside its range or
// nothing at all.
#include "drive/integer.h"
#include "drive/val.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

using namespace kestra;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

// A rounding that gave something is the nearest whole number, ties to the
// even one, inside [lo, hi]; one that gave nothing had no such number.
void checkRounding(double x, long long lo, long long hi)
{
    const auto r = roundHalfEven(x, lo, hi);
    if (std::isnan(x)) {
        require(!r);
        return;
    }
    if (!r) {
        // Outside by more than half, or exactly half outside with the odd
        // neighbour inside.
        const double below = static_cast<double>(lo) - 0.5;
        const double above = static_cast<double>(hi) + 0.5;
        require(x < below || x > above || (x == below && lo % 2 != 0) || (x == above && hi % 2 != 0));
        return;
    }
    require(*r >= lo && *r <= hi);
    const double gap = std::fabs(static_cast<double>(*r) - x);
    require(gap <= 0.5);
    if (gap == 0.5)
        require(*r % 2 == 0);
}

void checkVal(std::string_view text)
{
    const double v = Val(text);
    require(std::isfinite(v));

    // Leading blanks and tabs are skipped.
    require(Val(" " + std::string(text)) == v);
    require(Val("\t" + std::string(text)) == v);
    // Whatever follows the number is ignored.
    require(Val(std::string(text) + '\x01') == v);
    // A sign in front negates a text that has none of its own.
    if (!text.empty() && text[0] != '+' && text[0] != '-' && text[0] != ' ' && text[0] != '\t') {
        require(Val("-" + std::string(text)) == -v);
        require(Val("+" + std::string(text)) == v);
    }
    // A text that starts with no digit, point or sign is no number.
    if (!text.empty() && std::strchr("0123456789.+- \t", text[0]) == nullptr)
        require(v == 0.0);

    checkRounding(v, IntegerMin, IntegerMax); // WR's address and value
    checkRounding(v, 0, 63);                  // RD's address
    const auto integer = toInteger(v);
    const auto plain = roundHalfEven(v, IntegerMin, IntegerMax);
    require(integer.has_value() == plain.has_value());
    if (integer)
        require(*integer == *plain);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkVal(text);
    // The same bytes taken as a double reach the rounding with NaN, infinity
    // and every range of magnitude, which no text gives it.
    if (size >= sizeof(double)) {
        double x;
        std::memcpy(&x, data, sizeof x);
        checkRounding(x, IntegerMin, IntegerMax);
        checkRounding(x, 0, 63);
        checkRounding(x, 0, 255);
        if (!std::isnan(x))
            require(toInteger(x).has_value() == roundHalfEven(x, IntegerMin, IntegerMax).has_value());
    }
    return 0;
}
