/*
 * Sorts a record's lines by kind into three lists; text and files share one stream reader.
 */
#include "record/record_file.h"

#include <fstream>
#include <sstream>

namespace kestra::record {

RecordLines readRecordLines(std::istream& in)
{
    RecordLines lines;
    for (std::string text; std::getline(in, text);) {
        const auto line = parseLine(text);
        if (!line)
            continue;
        // The last branch takes what is left as a ReadingLine, and std::get throws on another
        // kind, so a new kind needs its own branch before it.
        if (const auto* b = std::get_if<ByteLine>(&*line))
            lines.bytes.push_back(*b);
        else if (const auto* a = std::get_if<AnswerLine>(&*line))
            lines.answers.push_back(*a);
        else
            lines.readings.push_back(std::get<ReadingLine>(*line));
    }
    return lines;
}

RecordLines parseRecordText(std::string_view text)
{
    std::istringstream in{std::string(text)};
    return readRecordLines(in);
}

RecordLines readRecordFile(const std::string& path)
{
    std::ifstream in(path);
    return readRecordLines(in);
}

} // namespace kestra::record
