#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The lines of a line record: the program's record of its line and the drive
// simulator's trace are files of the same lines, so either tool reads the
// other's file. One line is one of
//   "<us> rx <byte>"                    a byte to the drive
//   "<us> tx <byte>"                    a byte from the drive
//   "<us> ns <byte>"                    a byte on the drive's wire that no
//                                       read asked for (noise the drive
//                                       simulator put there), so a checker
//                                       can tell it from an answer
//   "<us> an <n> <register> <value>"    what the firmware did with the read
//                                       that was its nth byte from the program
//                                       (counted from 0): the value it sent,
//                                       -1 when it sent nothing
//   "<us> rd <register> <reading>"      the reading the program took for a
//                                       read, 0 to 255 or -1 for none
// with us on the monotonic clock (record_clock.h); '#' starts a comment line.
namespace kestra::record {

// One byte on the line. fromProgram: sent to the drive ("rx", the drive's
// side of the line names it); else sent by the drive ("tx"), or noise on its
// wire when unasked ("ns"). A reader that does not care which counts an
// unasked byte as the drive's: the program read it all the same.
struct ByteLine {
    std::int64_t us;
    bool fromProgram;
    std::uint8_t byte;
    bool unasked = false; // only ever with fromProgram false
};

// What the firmware did with one read it took.
struct AnswerLine {
    std::int64_t us; // when the firmware took the read
    int rxIndex;     // the read's byte among all bytes the drive received, from 0
    int address;
    int value; // -1: it sent nothing (silent, busy, restarting)
};

// What the program made of one read.
struct ReadingLine {
    std::int64_t us;
    int address;
    int reading; // -1: it took none
};

using Line = std::variant<ByteLine, AnswerLine, ReadingLine>;

std::string formatLine(const ByteLine& line);
std::string formatLine(const AnswerLine& line);
std::string formatLine(const ReadingLine& line);
std::string formatLine(const Line& line);
std::string commentLine(std::string_view text); // "# " and the text

// A line of one of the kinds above with every number in its range; nothing
// for a comment, an empty line or a line of any other form.
std::optional<Line> parseLine(std::string_view text);

} // namespace kestra::record
