#pragma once
// The forced marriage and the divorce, with the mail notice and the daily news.

#include <cstdint>

#include "church/player_record.h"

namespace church {

void GetMarried(PlayerRecord& player, std::int16_t player_index);
void SendForcedMarriageNotice(const PlayerRecord& payer, const PlayerRecord& forced,
                              std::uint16_t forced_number);
void Divorce(PlayerRecord& player);

}  // namespace church
