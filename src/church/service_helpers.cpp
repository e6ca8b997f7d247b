#include "church/service_helpers.h"

#include <string>

namespace church {

std::string Rule(std::size_t length, char first, char second) {
  std::string rule(length, first);
  for (std::size_t i = 1; i < length; i += 2) rule[i] = second;
  return rule;
}

std::optional<FoundPlayer> ChooseOtherPlayer() {
  FoundPlayer other = FindPlayerByName();
  Colour(5);
  door::DoorWriteLine();
  if (!other.Found) {
    PressAnyKey();
    return std::nullopt;
  }
  return other;
}

bool PayPrice(PlayerRecord& player, std::int32_t price) {
  door::DoorWrite("  \"That will cost you ");
  Colour(2);
  door::DoorWrite(std::to_string(price));
  Colour(5);
  door::DoorWriteLine(" in gold...\"");
  door::DoorWriteLine();
  Colour(11);
  door::DoorWrite("  Pay it?");
  char answer = ReadOneOf("YN");
  door::DoorWriteLine();
  door::DoorWriteLine();
  Colour(2);
  if (answer == 'N') {
    PressAnyKey();
    return false;
  }
  if (player.Gold < price) {
    door::DoorWriteLine("  Not enought gold...");
    PressAnyKey();
    return false;
  }
  player.Gold = SubtractGold(player.Gold, price);
  return true;
}

}  // namespace church
