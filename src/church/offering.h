#pragma once
// The offering to the poor, the candle, the incense and the confession.

#include <cstdint>

#include "church/player_record.h"

namespace church {

void MakeOffering(PlayerRecord& player);
void LightCandle(PlayerRecord& player, std::uint8_t& candle_lit);
void BurnIncense(PlayerRecord& player, std::uint8_t& incense_burned);
void Confess(PlayerRecord& player, std::uint8_t& confessed);

}  // namespace church
