/*
 * Turns the environment's request into an open record, or into the reason for its refusal, which
 * LineRecord::open fills in.
 */
#include "app/line_record_request.h"

#include <QtGlobal>

namespace kestra {

LineRecordRequest lineRecordFromEnvironment()
{
    LineRecordRequest request;
    const QString path = qEnvironmentVariable("KESTRA_TRACE");
    if (path.isEmpty())
        return request;
    request.record = LineRecord::open(path, &request.refusal);
    return request;
}

} // namespace kestra
