#include "platform/signals.h"

namespace platform {

// Placeholders until the signal handling exists.
void InstallSignalHandlers() {}
void CheckSignals() {}
bool HangupSignalled() { return false; }

}  // namespace platform
