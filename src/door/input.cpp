#include "door/input.h"

#include "platform/keyboard.h"

namespace door {

// Placeholders: the local keyboard only.
std::uint8_t DoorReadKey() { return DoorWaitKey(); }
shared::CountedString<255> DoorReadLine() { return {}; }
std::int32_t DoorReadNumber() { return 0; }
std::uint8_t DoorReadFilteredKey() { return DoorReadKey(); }
std::uint8_t DoorWaitKey() { return platform::LocalKeyboard().ReadKey(); }
std::optional<std::uint8_t> DoorRemoteKey() { return std::nullopt; }
std::uint8_t DoorLocalKey() { return platform::LocalKeyboard().ReadKey(); }
std::uint8_t DoorSysopKey(int) { return 0; }
shared::CountedString<255> TakeStackedCommand() { return {}; }
std::int32_t ParseDoorNumber(std::string_view) { return 0; }

}  // namespace door
