#pragma once
#include <string>

namespace kestra::sim {

class DriveSimulator;
class SimulatedDrive;

// One line of the simulator's command language (standard input of the
// program, DriveSimulator::command and SimulatedDrive::command in-process);
// returns the reply. Made for those two.
template <class Drive>
std::string runCommand(Drive& simulator, const std::string& line);
extern template std::string runCommand(DriveSimulator&, const std::string&);
extern template std::string runCommand(SimulatedDrive&, const std::string&);
// The language's description, one command a line.
std::string commandHelp();

} // namespace kestra::sim
