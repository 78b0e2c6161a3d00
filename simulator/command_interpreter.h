#pragma once
#include <string>

namespace kestra::sim {

class DriveSimulator;

// One line of the simulator's command language (standard input of the
// program, DriveSimulator::command in-process); returns the reply.
std::string runCommand(DriveSimulator& simulator, const std::string& line);
// The language's description, one command a line.
std::string commandHelp();

} // namespace kestra::sim
