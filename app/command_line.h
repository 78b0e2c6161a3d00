#pragma once
#include <optional>

namespace kestra {

// The program takes no arguments of its own beyond these two: --version (-v) and
// --help (-h) print to standard output and the program ends with status 0 before it
// opens a window. Anything else is left to Qt (-platform, -display, ...).
std::optional<int> answerCommandLine(int argc, char** argv);

} // namespace kestra
