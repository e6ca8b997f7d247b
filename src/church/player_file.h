#pragma once
// The host game's PLAYER.DAT: reading a record, replacing one through the temporary copy,
// the search by name, and the divorce of a partner.

#include <cstdint>
#include <functional>

#include "church/player_record.h"

namespace church {

// Record `index` (0-based), reading from the first record up to it.
PlayerRecord ReadPlayerRecord(std::int16_t index);

// Replaces record `number` (1-based) of PLAYER.DAT.
void ReplacePlayerRecord(const PlayerRecord& record, std::uint16_t number);

// Replaces record `number` (1-based) of PLAYER.DAT with `edit` applied to the record as the file
// holds it at that moment, under the replacement's lock: a change another node made to the
// record since it was last read survives, apart from the fields `edit` sets.
void EditPlayerRecord(std::uint16_t number, const std::function<void(PlayerRecord&)>& edit);

// Copies PLAYER.DAT through its temporary copy, passing every record to `edit` on the way.
void RewritePlayerFile(const std::function<void(PlayerRecord&)>& edit);

struct FoundPlayer {
  PlayerRecord Record;
  std::uint16_t Number = 0;  // 1-based
  bool Found = false;
};
// Offers the players whose names hold the text the caller types, in file order, until one is
// confirmed. Players past record 32768 are not offered: their numbers do not fit the record's
// 16-bit spouse fields.
FoundPlayer FindPlayerByName();

void DivorcePartner(std::int16_t index);

}  // namespace church
