#pragma once
// What one visit knows of its player: the record, its index in the player file and the day's
// once-a-day flags.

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

}  // namespace church
