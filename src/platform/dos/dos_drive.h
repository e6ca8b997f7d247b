#pragma once
// Drive letters on a Linux file system: drive X: is a directory of the host, as a DOS emulator
// mounts one, and the program has a current drive with a current directory on each drive.
// Changing directory with a drive letter changes the current drive too, as DOS's CHDIR and
// drive selection do together.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Makes drive `letter` (A to Z, either case) the host directory `host_root`; its current
// directory is its root until one is entered. An empty root removes the drive.
void MapDrive(char letter, std::string host_root);
void ClearDrives();

// The host directory of a mapped drive.
std::optional<std::string> DriveRoot(char letter);

// The current drive's letter; none while the current directory lies on no mapped drive (a
// drive whose root holds the process's current directory is current, the deepest root first).
std::optional<char> CurrentDrive();

// Enters a directory given as DOS would take it: "D:\BBS\LORD" (drive D, from its root),
// "D:LORD" (from drive D's current directory), "\BBS\LORD" (from the current drive's root, or
// the host's root when there is none), "LORD" or ".." (from the current directory). Backslashes
// and slashes separate components; each component is matched without regard to letter case.
// Returns 0, or 15 for a drive letter that is not mapped, 3 for a directory that cannot be
// entered.
std::uint16_t TryChangeDirectory(std::string_view dos_path);

}  // namespace platform
