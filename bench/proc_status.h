#pragma once
#include <sys/types.h>

namespace kestra::bench {

// A "kB" field of /proc/<pid>/status (VmHWM, VmRSS); 0 when unreadable.
long procStatusKb(pid_t pid, const char* field);

// What a whole process has cost so far, all its threads: CPU (user and
// system, /proc/<pid>/stat) and wake-ups (voluntary and involuntary context
// switches, /proc/<pid>/task/*/status). A thread that has ended is no
// longer counted, so a process is sampled while its threads live.
struct ProcessCost {
    double cpuSeconds = 0;
    long wakeUps = 0;
    bool read = false; // false: the process was gone
};
ProcessCost processCost(pid_t pid);

} // namespace kestra::bench
