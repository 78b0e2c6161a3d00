#pragma once
#include <string>

namespace kestra::bench {

// "2026-12-22 01:30 UTC, nproc 2, <CPU model>": where and when a table was measured.
std::string machineLine();

} // namespace kestra::bench
