#pragma once
// The program's one event loop: every wait of the program ends here. A wait first hands the
// collected output to the caller's lines and brings the sysop's terminal up to date, then
// blocks in poll(2) on every source at once (the caller's channels, the sysop's keyboard, the
// signals, the sources that parts below registered through host/line/wait_sources.h) until one
// has something or the next deadline comes, and serves what is ready: input is read ahead,
// output sent as the line takes it, a silent telnet line probed, a source's Service called.
//
// Three kinds of wait use it:
// - a time-slice release (the PC's idle and multiplex services) returns at once, unless the
//   program asked with WaitInNextRelease to wait for input: a key wait that found nothing;
// - WaitForEvent, for a part that cannot go on until something changes (room on a full line,
//   a drain, a byte for a read that must return one, a caller to accept);
// - WaitUntil, a pause of a given length (the delays of the program).
// The last two run the session's guard, which may end the program: the time limit holds also
// while a caller who never reads keeps the line full.

#include <chrono>

#include "platform/host/line/wait_sources.h"

namespace platform {

// Installs the signal handlers and puts the loop's waits behind WaitForEvent and
// ReleaseTimeSlice.
void StartEventLoop();

// The next time-slice release waits until input comes (a caller's byte, a key, a signal, a
// ready source) or the deadline passes; NoDeadline waits for input alone.
void WaitInNextRelease(WaitClock::time_point deadline);

// Waits until the deadline, serving every source meanwhile; only the guards end it early.
void WaitUntil(WaitClock::time_point deadline);

// A check of the session's bounds: it may end the program, and returns when it wants to be
// asked again (NoDeadline: at the next wait only). nullptr removes it.
using WaitGuard = WaitClock::time_point (*)();
void SetWaitGuard(WaitGuard guard);

// Forgets the release request, the guard and the exit path's grace, and takes the loop's waits
// away from WaitForEvent and ReleaseTimeSlice until StartEventLoop puts them back (tests).
void ResetEventLoop();

}  // namespace platform
