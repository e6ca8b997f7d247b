#include "church/daily_file.h"

namespace church {

// Placeholders until the file layer exists.
void LoadCurrentPlayer(VisitState&) {}
void LoadDailyFlags(VisitState&) {}
void SaveVisit(const VisitState&) {}

}  // namespace church
