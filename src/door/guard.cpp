#include "door/guard.h"

#include "platform/runtime.h"

namespace door {
namespace {
platform::ExitProcedure displaced_exit_procedure = nullptr;
}

// Placeholders until the guard exists.
ClockTime ElapsedSince(const ClockTime&, const ClockTime&) { return {}; }
std::int16_t DoorMinutesLeft() { return Door.TimeLimitMinutes; }
void DoorUpdateStatus() {}
void DoorCarrierLost() { platform::Halt(0); }
void DoorEjectMessage() {}
void DoorReleaseTimeSlice() {}
void DoorOpenLink() { Door.LinkOpen = true; }
void DoorCloseLink() { Door.LinkOpen = false; }
void DoorExitHandler() { platform::ExitProc = displaced_exit_procedure; }
void InstallDoorExitHandler() {
  displaced_exit_procedure = platform::ExitProc;
  platform::ExitProc = DoorExitHandler;
}

}  // namespace door
