#pragma once
// The forced marriage and the divorce, with the mail notice and the daily news.

#include <cstdint>
#include <string>
#include <vector>

#include "church/player_record.h"

namespace church {

inline constexpr std::int32_t MarriagePrice = 100000000;

void GetMarried(PlayerRecord& player, std::int16_t player_index);
void SendForcedMarriageNotice(const PlayerRecord& payer, const PlayerRecord& forced,
                              std::uint16_t forced_number);
void Divorce(PlayerRecord& player);

// The four lines of the notice in the forced player's mail file.
std::vector<std::string> ForcedMarriageMail(const PlayerRecord& payer);
// The news entry line: the forced player first, the payer second.
std::string ForcedMarriageNews(const PlayerRecord& payer, const PlayerRecord& forced);

}  // namespace church
