#pragma once
// DOS names on a case-sensitive file system: a name such as VESPERAL\VESPERAL.DAT is split at
// its backslashes and every component is matched to an existing directory entry without regard
// to letter case, so that a file created by another program as vesperal/Vesperal.dat is found.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// The host path of a DOS name relative to the current directory: each component takes the
// spelling of an existing entry that matches it without regard to case, else the one given
// (so a new file takes the spelling given and a replaced file keeps the one it had). Forward
// slashes separate components too; a leading separator starts at the root.
std::string HostPath(std::string_view dos_name);

// The same below a host directory (empty: the current directory), which is taken as it is
// spelt; only the components of the DOS name are matched.
std::string HostPathFrom(const std::string& base_directory, std::string_view dos_name);

// The directory part of a host path ("." for a bare name).
std::string HostDirectory(const std::string& host_path);

// The DOS error code for an errno value of a failed open, create, delete or rename of
// `host_path`: 2 when the file is missing but its directory exists, 3 when the directory is
// missing, 4 with too many open files, 5 for every refusal.
std::uint16_t DosErrorFor(int errno_value, const std::string& host_path);

}  // namespace platform
