#include "church/marriage.h"

namespace church {

// Placeholders until the services exist.
void GetMarried(PlayerRecord&, std::int16_t) {}
void SendForcedMarriageNotice(const PlayerRecord&, const PlayerRecord&, std::uint16_t) {}
void Divorce(PlayerRecord&) {}

}  // namespace church
