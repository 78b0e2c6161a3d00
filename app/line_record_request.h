#pragma once
#include "line/line_record.h"

#include <QString>

#include <memory>

namespace kestra {

// What KESTRA_TRACE asks of the program: no record when it is unset or
// empty; a record of the line in the file it names; and when that file
// cannot be opened, no record and the words that tell the operator why.
struct LineRecordRequest {
    std::unique_ptr<LineRecord> record;
    QString refusal; // empty unless the record was asked for and refused
};

LineRecordRequest lineRecordFromEnvironment();

} // namespace kestra
