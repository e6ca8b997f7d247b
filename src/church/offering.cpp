#include "church/offering.h"

namespace church {

// Placeholders until the services exist.
void MakeOffering(PlayerRecord&) {}
void LightCandle(PlayerRecord&, std::uint8_t&) {}
void BurnIncense(PlayerRecord&, std::uint8_t&) {}
void Confess(PlayerRecord&, std::uint8_t&) {}

}  // namespace church
