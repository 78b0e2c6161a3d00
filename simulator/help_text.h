#pragma once
#include <string>

namespace kestra::sim {

// The program's --help: options, line model, trace format, drive model and commands.
std::string programHelp();

} // namespace kestra::sim
