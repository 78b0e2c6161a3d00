#pragma once
#include <sys/types.h>

namespace kestra::bench {

// A "kB" field of /proc/<pid>/status (VmHWM, VmRSS); 0 when unreadable.
long procStatusKb(pid_t pid, const char* field);

} // namespace kestra::bench
