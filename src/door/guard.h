#pragma once
// The session guard: time limit, carrier, status line, time slices and the link.

#include <cstdint>

#include "door/door_state.h"

namespace door {

// The time from start to now, with at most one midnight between them: an hour of now below the
// start's hour is the next day's. A clock set back within the start's hour gives no time.
ClockTime ElapsedSince(const ClockTime& now, const ClockTime& start);

// Whole minutes the caller has left: the limit, the sysop's changes, less the elapsed time.
std::int16_t DoorMinutesLeft();
// The time left in seconds, as the status line shows it.
std::int32_t DoorSecondsLeft();

// Draws the sysop's two status rows (name, title and node, time left, key legend) and ends
// the session when less than a minute is left.
void DoorUpdateStatus();

void DoorEjectMessage();
void DoorOpenLink();
void DoorCloseLink();
void DoorExitHandler();

// Installs DoorExitHandler at the head of the exit chain, remembering the one it displaces.
void InstallDoorExitHandler();

// Puts the time limit into the waits outside key waits (start-up's end installs it; the exit
// handler removes it): with the status line on, it ends the session also while the program
// waits for room on a line that takes nothing, as the key wait's refresh would.
void InstallDoorWaitGuard();

// The time of day the guard reads: the system clock, or a fixed clock put in its place by a
// test (nullptr puts the system clock back).
using GuardClock = ClockTime (*)();
void SetGuardClock(GuardClock clock);

}  // namespace door
