#pragma once
// The options a sysop gives the program by hand: --help and --version answer on standard
// output without touching any file, --watch and --nodes reach the console sockets of running
// nodes; everything else is the door's own command line.

#include <string>
#include <vector>

namespace church {

enum class ProgramAction { Door, Help, Version, Watch, Nodes, WrongOption };

struct ProgramChoice {
  ProgramAction Action = ProgramAction::Door;
  int NodeNumber = 0;  // the node to watch
};

// The first of --help, --version, --watch <node> and --nodes among the arguments (without the
// program name) decides; without any the program runs the door. --watch without a node
// number from 1 to 255 is a wrong option.
ProgramChoice ChooseAction(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace church
