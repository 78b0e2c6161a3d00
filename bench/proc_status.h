#pragma once
#include <sys/types.h>

namespace kestra::bench {

// A "kB" field of /proc/<pid>/status (VmHWM, VmRSS); 0 when unreadable.
long procStatusKb(pid_t pid, const char* field);

// What a whole process has cost so far, all its threads: CPU (user and
// system, the process's CPU clock), wake-ups and preemptions (voluntary and
// involuntary context switches, /proc/<pid>/task/*/status). A thread that has
// ended is no longer counted, so a process is sampled while its threads live.
//
// A voluntary switch is a thread going to sleep, so each one is a wake-up to
// come. An involuntary one is the scheduler taking the processor from a
// thread that was running, most often for the process it just woke by writing
// to the line or the X server; that is not a wake-up and is counted apart.
struct ProcessCost {
    double cpuSeconds = 0;
    long wakeUps = 0;
    long preemptions = 0;
    bool read = false; // false: the process was gone
};
ProcessCost processCost(pid_t pid);

} // namespace kestra::bench
