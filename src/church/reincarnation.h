#pragma once
// Bringing a dead player back to life for gold, announced in the daily news.

#include <cstdint>
#include <string>

#include "church/player_record.h"

namespace church {

inline constexpr std::int32_t ReincarnationPrice = 1000000;

void Reincarnate(PlayerRecord& player);
void AnnounceReincarnation(const PlayerRecord& revived);

// The news entry line for a revived player.
std::string ReincarnationNews(const PlayerRecord& revived);

}  // namespace church
