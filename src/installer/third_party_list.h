#pragma once
// The host game's list of in-game modules, 3RDPARTY.DAT in the host directory: a text file of
// lines in which each module has a command line and a title line. Both edits replace the file
// through 3RDPARTY.TMP (synced, then renamed over it) and copy every other line whole.

#include <string_view>

namespace installer {

inline constexpr std::string_view ThirdPartyName = "3RDPARTY.DAT";
inline constexpr std::string_view ThirdPartyTemporaryName = "3RDPARTY.TMP";
// The door's entry: how the host game starts it, relative to the host directory, and its title.
inline constexpr std::string_view EntryCommandLine = "VESPERAL\\VESPERAL.EXE /N*";
inline constexpr std::string_view EntryTitle = "`3Duskhaven Church";

// Appends the door's two lines after every line there is (an entry already there stays too).
void AddDoorEntry();

// Drops every line that is exactly one of the door's two lines, wherever it stands.
void RemoveDoorEntry();

}  // namespace installer
