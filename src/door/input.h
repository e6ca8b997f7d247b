#pragma once
// Console input: keys from the caller or the local keyboard, whichever comes first, with the
// session guard running while the program waits; the line editor and the number reader.

#include <cstdint>
#include <optional>

#include "shared/counted_string.h"

namespace door {

std::uint8_t DoorReadKey();                 // never 0, 1 or 14
shared::CountedString<255> DoorReadLine();  // one typed line or one stacked command
std::int32_t DoorReadNumber();
std::uint8_t DoorReadFilteredKey();
std::uint8_t DoorWaitKey();
std::uint8_t DoorLocalKey();
std::uint8_t DoorSysopKey(int function_key);
shared::CountedString<255> TakeStackedCommand();

// The sysop's chat, which F2 runs: the chat reads its keys through this unit, so it puts itself
// here (InstallDoorChat, at start-up) rather than being called by name.
using SysopChat = void (*)();
void SetSysopChat(SysopChat chat);

// The number reader's conversion, on its own: 0 for anything that is not a number.
std::int32_t ParseDoorNumber(std::string_view text);

}  // namespace door
