#pragma once
// The options a sysop gives the program by hand: --help and --version answer on standard
// output without touching any file; everything else is the door's own command line.

#include <string>
#include <vector>

namespace church {

enum class ProgramAction { Door, Help, Version };

// The first --help or --version among the arguments (without the program name) decides;
// without either the program runs the door.
ProgramAction ChooseAction(const std::vector<std::string>& arguments);

std::string UsageText();
std::string VersionText();

}  // namespace church
