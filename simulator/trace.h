#pragma once
#include "record/record_clock.h"
#include "record/record_line.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kestra::sim {

// The simulator's trace is a line record (record/record_line.h): a line a
// byte, "<us> rx|tx <byte>", rx = from the program to the drive, "<us> ns
// <byte>" for a byte on the drive's wire that nothing asked for (noise), and a line
// a read the firmware took, "<us> an <n> <register> <value>". The program's
// record of the same session adds "<us> rd <register> <reading>" lines. The
// program's bytes are stamped when the simulator took them off the line (at
// once, as the program wrote them); the drive's bytes when they became
// readable on the program's side, i.e. after their line time.
using TraceEntry = record::ByteLine;
using AnswerEntry = record::AnswerLine;
using ReadingEntry = record::ReadingLine;
using record::monotonicMicroseconds;

std::string formatTraceLine(const TraceEntry& entry);
std::string formatAnswerLine(const AnswerEntry& entry);
// Each reader keeps its own kind of line from a trace or record file.
std::vector<TraceEntry> readTraceFile(const std::string& path);
std::vector<AnswerEntry> readAnswers(const std::string& path);
std::vector<ReadingEntry> readReadings(const std::string& path);
// The bytes the program sent, in order.
std::vector<std::uint8_t> programBytes(const std::vector<TraceEntry>& trace);

} // namespace kestra::sim
