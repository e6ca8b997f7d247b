#pragma once
// The commands the installer has carried out for it, done by the program itself: the two
// programs moved from the host directory into the door's directory, and the self-extracting
// archive started there. Their failures are shown, and the installation goes on.

#include <string_view>

namespace installer {

inline constexpr std::string_view ArchiveName = "VESPZIP.EXE";
inline constexpr std::string_view InstallerName = "VESPINST.EXE";

// Copies VESPZIP.EXE and VESPINST.EXE from the current directory into `directory`, then deletes
// from the current directory each one whose copy was made.
void MoveProgramsInto(std::string_view directory);

// Starts VESPZIP.EXE in the current directory with an empty command line and waits for it; what
// it writes appears on the screen.
void RunUnpacker();

}  // namespace installer
