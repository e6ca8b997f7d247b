#pragma once
// Bringing a dead player back to life for gold.

#include "church/player_record.h"

namespace church {

void Reincarnate(PlayerRecord& player);
void AnnounceReincarnation(const PlayerRecord& revived);

}  // namespace church
