/*
 * Supplies the steps that the church's services share: screen output, key waits and payment. A
 * colour stays set until the next change, so the last Colour call in a helper decides how its
 * caller's next text looks.
 */
#include "church/service_helpers.h"

#include <string>

#include "shared/ascii.h"

namespace church {

std::uint8_t UpperKey(std::uint8_t key) {
  return static_cast<std::uint8_t>(shared::UpperAscii(static_cast<char>(key)));
}

void PressAnyKey() {
  door::DoorWriteLine();
  Colour(3);
  door::DoorWrite("  Press any key to continue...");
  door::DoorReadKey();
  Colour(11);
  door::DoorWriteLine();
}

void ServiceHeading(std::string_view heading) {
  door::DoorClearScreen();
  Colour(2);
  door::DoorWriteLine(heading);
  Colour(5);
  door::DoorWriteLine(Rule(76, '-', '='));
  Colour(11);
}

std::string Rule(std::size_t length, char first, char second) {
  std::string rule(length, first);
  // Odd indexes take `second`, so Rule(5, '-', '=') gives "-=-=-"; lengths 0 and 1 skip the loop.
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
  // Gold equal to the price is enough and leaves 0. Since less is refused here, subtracting a
  // price of 0 or more cannot wrap.
  if (player.Gold < price) {
    door::DoorWriteLine("  Not enought gold...");
    PressAnyKey();
    return false;
  }
  player.Gold = SubtractGold(player.Gold, price);
  return true;
}

}  // namespace church
