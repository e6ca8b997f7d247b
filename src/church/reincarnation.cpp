#include "church/reincarnation.h"

namespace church {

// Placeholders until the services exist.
void Reincarnate(PlayerRecord&) {}
void AnnounceReincarnation(const PlayerRecord&) {}

}  // namespace church
