#pragma once
// The visit's frame: who plays (INFO.<node> and PLAYER.DAT), the day's once-a-day flags
// (VESPERAL\VESPERAL.DAT) and the write-back at the end of the visit.

#include <cstdint>

#include "church/visit.h"

namespace church {

void LoadCurrentPlayer(VisitState& visit);
void LoadDailyFlags(VisitState& visit);
void SaveVisit(const VisitState& visit);

}  // namespace church
