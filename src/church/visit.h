#pragma once
// One visit of one player: the main sequence, the title screen, the leaving text and the
// church menu with its once-a-day services.

#include <cstdint>

#include "church/visit_state.h"

namespace church {

// The whole run after the layers have initialised; ends with exit code 0.
void RunVisit();

void TitleScreen(std::uint8_t& entered_church);
void RunAway();
void ChurchMenu(VisitState& visit);

}  // namespace church
