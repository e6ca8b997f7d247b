#pragma once
// One visit of one player: the main sequence, the title screen, the leaving text and the
// church menu with its once-a-day services.

#include <cstdint>

#include "church/player_record.h"

namespace church {

struct VisitState {
  PlayerRecord Player;
  std::int16_t PlayerIndex = 0;
  std::uint8_t CandleLit = 0;
  std::uint8_t IncenseBurned = 0;
  std::uint8_t Confessed = 0;
  std::uint8_t EnteredChurch = 0;
  std::uint16_t Month = 0;
  std::uint16_t Day = 0;
};

// The whole run after the layers have initialised; ends with exit code 0.
void RunVisit();

void TitleScreen(std::uint8_t& entered_church);
void RunAway();
void ChurchMenu(VisitState& visit);
void PressAnyKey();

// Upper case of a key: only a to z change.
std::uint8_t UpperKey(std::uint8_t key);

// Opens every service screen: the heading in green, the 76-character rule in magenta, then
// light cyan.
void ServiceHeading(std::string_view heading);

}  // namespace church
