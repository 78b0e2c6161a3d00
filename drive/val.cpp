#include "drive/val.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <optional>
#include <string>

namespace kestra {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Power of ten of the first nonzero digit of a well-formed number text,
// exponent included, saturated far beyond double range.
long long decimalPower(std::string_view number)
{
    const auto e = number.find_first_of("eE");
    const std::string_view mantissa = number.substr(0, e);
    long long exponent = 0;
    if (e != std::string_view::npos) {
        std::size_t j = e + 1;
        const bool negative = number[j] == '-';
        if (number[j] == '+' || number[j] == '-')
            ++j;
        for (; j < number.size(); ++j)
            exponent = std::min<long long>(exponent * 10 + (number[j] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    const auto point = mantissa.find('.');
    const auto intDigits = static_cast<long long>(point == std::string_view::npos ? mantissa.size() : point);
    const auto first = mantissa.find_first_of("123456789");
    if (first == std::string_view::npos)
        return -1'000'000'000LL;
    const auto pos = static_cast<long long>(first);
    const long long power = pos < intDigits ? intDigits - pos - 1 : intDigits - pos;
    return power + exponent;
}

// The number a text begins with, as Val reads it: its sign and its text
// (digits[.digits][e[sign]digits]); none when the text does not begin with one.
struct LeadingNumber {
    bool negative;
    std::string_view number;
};

std::optional<LeadingNumber> leadingNumber(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;

    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }

    // Collect the longest prefix of the form digits[.digits][e[sign]digits].
    const std::size_t start = i;
    std::size_t mantissaDigits = 0;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        ++mantissaDigits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    std::size_t end = i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t expDigitsStart = j;
        while (j < text.size() && isDigit(text[j]))
            ++j;
        if (j > expDigitsStart)
            end = j;
    }
    return LeadingNumber{negative, text.substr(start, end - start)};
}

} // namespace

bool BeginsWithNumber(std::string_view text) { return leadingNumber(text).has_value(); }

double Val(std::string_view text)
{
    const auto leading = leadingNumber(text);
    if (!leading)
        return 0.0;
    const bool negative = leading->negative;
    const std::string_view number = leading->number;
    double value = 0.0;
    const auto [ptr, ec] =
        std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone: decide between overflow and
        // underflow from the decimal power of the first significant digit.
        value = decimalPower(number) > 0 ? std::numeric_limits<double>::max() : 0.0;
    } else if (ec != std::errc()) {
        value = 0.0;
    }
    (void)ptr;
    return negative ? -value : value;
}

} // namespace kestra
