#pragma once
// The session guard: time limit, carrier, status line, time slices and the link.

#include <cstdint>

#include "door/door_state.h"

namespace door {

ClockTime ElapsedSince(const ClockTime& now, const ClockTime& start);
std::int16_t DoorMinutesLeft();
void DoorUpdateStatus();
[[noreturn]] void DoorCarrierLost();
void DoorEjectMessage();
void DoorReleaseTimeSlice();
void DoorOpenLink();
void DoorCloseLink();
void DoorExitHandler();

// Installs DoorExitHandler at the head of the exit chain, remembering the one it displaces.
void InstallDoorExitHandler();

}  // namespace door
