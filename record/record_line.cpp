/*
 * Turns single record lines into text and back. The formatLine overloads write blank-separated
 * fields, time first and kind second, with no line end. parseLine reads the same form through
 * fieldsOf, which splits the text, and number, which checks a numeric field against its range. No
 * state is kept between calls, and a line that fails a check gives nothing, with no reason.
 */
#include "record/record_line.h"

#include <array>
#include <charconv>

namespace kestra::record {

std::string formatLine(const ByteLine& line)
{
    // The kind brings its own blanks on both sides. fromProgram is tested first, so unasked
    // matters only for a drive byte.
    const char* kind = line.fromProgram ? " rx " : line.unasked ? " ns " : " tx ";
    return std::to_string(line.us) + kind + std::to_string(line.byte);
}

std::string formatLine(const AnswerLine& line)
{
    return std::to_string(line.us) + " an " + std::to_string(line.rxIndex) + " " + std::to_string(line.address) + " " +
           std::to_string(line.value);
}

std::string formatLine(const ReadingLine& line)
{
    return std::to_string(line.us) + " rd " + std::to_string(line.address) + " " + std::to_string(line.reading);
}

std::string formatLine(const Line& line)
{
    // Each alternative needs its own formatLine overload: without one the value would convert back
    // to a Line and this call would recurse without end.
    return std::visit([](const auto& l) { return formatLine(l); }, line);
}

std::string commentLine(std::string_view text) { return "# " + std::string(text); }

namespace {

// The most fields a line has: time, kind and three numbers.
constexpr std::size_t MostFields = 5;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line's fields, split at blanks; nothing when it has more than any kind.
std::optional<std::array<std::string_view, MostFields>> fieldsOf(std::string_view text, std::size_t& count)
{
    std::array<std::string_view, MostFields> fields;
    count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size())
            break;
        const std::size_t start = i;
        while (i < text.size() && !isBlank(text[i]))
            ++i;
        // A sixth field, which fits no kind. Blanks at the end of the text never get here, as the
        // loop has already been left.
        if (count == MostFields)
            return std::nullopt;
        fields[count++] = text.substr(start, i - start);
    }
    return fields;
}

std::optional<std::int64_t> number(std::string_view field, std::int64_t low, std::int64_t high)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // from_chars takes a minus but no plus, and stops at the first character that is no digit, so
    // end must be the field's end: 12x is refused.
    if (error != std::errc() || end != field.data() + field.size() || value < low || value > high)
        return std::nullopt;
    return value;
}

constexpr std::int64_t AnyTime = INT64_MAX;
constexpr std::int64_t LastAddress = 63;
constexpr std::int64_t LastByte = 255;
constexpr std::int64_t NoValue = -1;

} // namespace

std::optional<Line> parseLine(std::string_view text)
{
    if (text.empty() || text.front() == '#')
        return std::nullopt;
    std::size_t count = 0;
    const auto fields = fieldsOf(text, count);
    // The shortest kinds have three fields, so f[0] to f[2] are filled from here on.
    if (!fields || count < 3)
        return std::nullopt;
    const auto& f = *fields;
    const auto us = number(f[0], INT64_MIN, AnyTime);
    if (!us)
        return std::nullopt;
    const std::string_view kind = f[1];
    if ((kind == "rx" || kind == "tx" || kind == "ns") && count == 3) {
        if (const auto byte = number(f[2], 0, LastByte))
            return ByteLine{*us, kind == "rx", static_cast<std::uint8_t>(*byte), kind == "ns"};
    } else if (kind == "an" && count == 5) {
        const auto index = number(f[2], 0, INT32_MAX);
        const auto address = number(f[3], 0, LastAddress);
        const auto value = number(f[4], NoValue, LastByte);
        if (index && address && value)
            return AnswerLine{*us, static_cast<int>(*index), static_cast<int>(*address), static_cast<int>(*value)};
    } else if (kind == "rd" && count == 4) {
        const auto address = number(f[2], 0, LastAddress);
        const auto reading = number(f[3], NoValue, LastByte);
        if (address && reading)
            return ReadingLine{*us, static_cast<int>(*address), static_cast<int>(*reading)};
    }
    return std::nullopt;
}

} // namespace kestra::record
