/*
 * Hands a text or a path to the record reader and moves the bytes and readings it returns into the
 * plot's own RecordFile, without copying them.
 */
#include "plot/record_file.h"

#include "record/record_file.h"

namespace kestra::plot {

namespace {

RecordFile bytesAndReads(record::RecordLines&& lines) { return {std::move(lines.bytes), std::move(lines.readings)}; }

} // namespace

RecordFile parseRecord(const std::string& text) { return bytesAndReads(record::parseRecordText(text)); }

RecordFile readRecordFile(const std::string& path) { return bytesAndReads(record::readRecordFile(path)); }

} // namespace kestra::plot
