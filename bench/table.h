#pragma once
#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace kestra::bench {

// One measured figure beside the spinning loop's and the target.
struct Row {
    std::string measure;
    std::string ours;
    std::string spinning; // empty: not measured for the spinning loop
    std::string ratio;    // ours / spinning
    std::string target;
    std::string verdict; // "met", "MISSED" or empty where no target applies
};

// A Markdown table, so it pastes straight into the README.
std::string markdownTable(const std::vector<Row>& rows);
// The same for any cells; the first line is the header.
std::string markdownTable(const std::vector<std::array<std::string, 6>>& lines);

std::string fixed(double value, int decimals);
std::string percent(double value); // "1.23 %"
std::string verdict(bool met);     // "met" or "MISSED"
double seconds(std::chrono::milliseconds length);

} // namespace kestra::bench
