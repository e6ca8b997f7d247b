#include "church/player_file.h"

namespace church {

// Placeholders until the file layer exists.
PlayerRecord ReadPlayerRecord(std::int16_t) { return {}; }
void ReplacePlayerRecord(const PlayerRecord&, std::uint16_t) {}
void RewritePlayerFile(const std::function<void(PlayerRecord&)>&) {}
FoundPlayer FindPlayerByName() { return {}; }
void DivorcePartner(std::int16_t) {}

}  // namespace church
