#pragma once
// Small pieces the church's services share: colour changes, rules, the service heading, the
// wait for a key or for one of a few keys, the price asked for a service and gold arithmetic
// that wraps at 32 bits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "church/player_file.h"
#include "church/player_record.h"
#include "door/input.h"
#include "door/output.h"

namespace church {

// Upper case of a key: only a to z change.
std::uint8_t UpperKey(std::uint8_t key);

// An empty line, "  Press any key to continue..." in cyan, a key, then light cyan and a line
// end.
void PressAnyKey();

// Opens every service screen: the heading in green, the 76-character rule in magenta, then
// light cyan.
void ServiceHeading(std::string_view heading);

// Foreground `foreground` on black; the services never use another background.
inline void Colour(std::uint8_t foreground) {
  door::DoorSetColour(foreground, 0);
}

// A rule of `length` characters, `first` and `second` alternating.
std::string Rule(std::size_t length, char first, char second);

// Reads keys, turned to upper case and not echoed, until one of `keys` comes.
inline char ReadOneOf(std::string_view keys) {
  for (;;) {
    auto key = static_cast<char>(UpperKey(door::DoorReadKey()));
    if (keys.find(key) != std::string_view::npos) return key;
  }
}

// Gold + change as signed 32-bit two's complement: a sum past either end wraps.
inline std::int32_t AddGold(std::int32_t gold, std::int32_t change) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(gold) +
                                   static_cast<std::uint32_t>(change));
}
inline std::int32_t SubtractGold(std::int32_t gold, std::int32_t change) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(gold) -
                                   static_cast<std::uint32_t>(change));
}

// 16-bit statistics wrap the same way.
inline std::uint16_t AddStatistic(std::uint16_t value, std::uint16_t change) {
  return static_cast<std::uint16_t>(value + change);
}

// The search for the player a service is for (FindPlayerByName), then magenta and an empty line.
// Without a confirmed player the service ends after a key to press, and there is none.
std::optional<FoundPlayer> ChooseOtherPlayer();

// Asks the price of a service ("That will cost you", the price, "Pay it?", Y or N) and takes it
// from the player's gold. False, after the refusal and a key to press, when the player answers N
// or has less gold than the price; the colour is green afterwards either way.
bool PayPrice(PlayerRecord& player, std::int32_t price);

}  // namespace church
