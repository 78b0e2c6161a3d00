/*
 * Formats benchmark figures as text and lays them out as a padded markdown table. The Row overload
 * turns rows into lines of six cells under a fixed heading and hands them to the other overload,
 * which does the layout.
 */
#include "bench/table.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestra::bench {

std::string fixed(double value, int decimals)
{
    char text[64];
    // snprintf cuts the text at 63 characters rather than overrun the buffer.
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string markdownTable(const std::vector<Row>& rows)
{
    using Cells = std::array<std::string, 6>;
    std::vector<Cells> lines{{"measure", "ours", "spinning loop", "ours / spinning", "target", ""}};
    // Empty figures become a dash, but an empty verdict stays blank.
    for (const Row& r : rows)
        lines.push_back({r.measure, r.ours, r.spinning.empty() ? "-" : r.spinning, r.ratio.empty() ? "-" : r.ratio,
                         r.target.empty() ? "-" : r.target, r.verdict});
    return markdownTable(lines);
}

std::string markdownTable(const std::vector<std::array<std::string, 6>>& lines)
{
    using Cells = std::array<std::string, 6>;
    // Widths count bytes, so a cell with multi-byte characters is padded short.
    std::array<std::size_t, 6> width{};
    for (const Cells& c : lines)
        for (std::size_t i = 0; i < c.size(); ++i)
            width[i] = std::max(width[i], c[i].size());
    auto line = [&](const Cells& c) {
        std::string out = "|";
        for (std::size_t i = 0; i < c.size(); ++i)
            out += " " + c[i] + std::string(width[i] - c[i].size(), ' ') + " |";
        return out + "\n";
    };
    // The first line is the heading, so there must be at least one.
    std::string out = line(lines.front());
    Cells rule;
    for (std::size_t i = 0; i < rule.size(); ++i)
        rule[i] = std::string(width[i], '-');
    out += line(rule);
    for (std::size_t i = 1; i < lines.size(); ++i)
        out += line(lines[i]);
    return out;
}

// The value is already in percent: 12.5 gives "12.50 %".
std::string percent(double value) { return fixed(value, 2) + " %"; }

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

double seconds(std::chrono::milliseconds length) { return std::chrono::duration<double>(length).count(); }

} // namespace kestra::bench
