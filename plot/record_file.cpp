#include "plot/record_file.h"

#include <fstream>
#include <sstream>

namespace kestra::plot {

namespace {

void parseLine(const std::string& line, RecordFile& into)
{
    if (line.empty() || line[0] == '#')
        return;
    std::istringstream fields(line);
    std::int64_t us = 0;
    std::string kind;
    int first = 0;
    if (!(fields >> us >> kind >> first))
        return;
    if (kind == "rx" || kind == "tx") {
        if (first >= 0 && first <= 255)
            into.bytes.push_back({us, kind == "rx", static_cast<std::uint8_t>(first)});
        return;
    }
    int reading = 0;
    if (kind == "rd" && (fields >> reading) && first >= 0 && reading >= -1 && reading <= 255)
        into.reads.push_back({us, first, reading});
}

} // namespace

RecordFile parseRecord(const std::string& text)
{
    RecordFile record;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        parseLine(line, record);
    return record;
}

RecordFile readRecordFile(const std::string& path)
{
    RecordFile record;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        parseLine(line, record);
    return record;
}

} // namespace kestra::plot
