#pragma once
// How the parts below the event loop (host/loop) take part in waits without waiting themselves.
//
// A part that owns a host descriptor the program must react to (a listening socket, a PC
// device whose line is a host descriptor) registers it as a WaitSource: every wait of the
// program then watches the descriptor with poll(2), and when it is ready, or when the source
// says work is pending anyway, the loop calls the source's Service on the main thread. A part
// that cannot go on until something changes (room on a full line, a byte for a read that must
// return one) calls WaitForEvent; a program that polls gives up its time with
// ReleaseTimeSlice. The loop puts its own wait behind both when it starts; until then they
// only pause briefly, so a part used alone never hangs.

#include <poll.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

using WaitClock = std::chrono::steady_clock;
inline constexpr WaitClock::time_point NoDeadline = WaitClock::time_point::max();

struct WaitSource {
  int Fd = -1;                    // watched while it is not -1
  short Events = POLLIN;          // what to watch it for
  std::function<bool()> Pending;  // true when Service has work now: the wait does not block
  std::function<void(short revents)> Service;  // revents 0 when called for Pending alone
};

using WaitSourceId = int;
// Registers a source until it is removed; the id is never 0.
WaitSourceId AddWaitSource(WaitSource source);
void RemoveWaitSource(WaitSourceId id);
// Every source registered now, for the loop.
std::vector<WaitSource*> RegisteredWaitSources();
// Forgets every source (a new session; tests).
void ClearWaitSources();

// Blocks until something happens (a byte or a key arrives, a line has room, a signal, a source
// is ready) or the deadline passes. The session's guards run inside it and may end the program.
void WaitForEvent(WaitClock::time_point deadline = NoDeadline);
// WaitClock to the last timer tick, cheap enough to read at every byte sent.
WaitClock::time_point CoarseNow();
// A descriptor found with nothing to read is not asked again within this time (on the coarse
// clock, so at most a timer tick): a program that asks for input or the carrier between waits
// would otherwise make a system call at every ask. A wait always looks.
inline constexpr std::chrono::microseconds QuietLookTime{1000};
// CTS coming back raises no event: a sender that a line's CTS holds off waits this long at a
// time and then looks again.
inline constexpr std::chrono::milliseconds ClearToSendLookInterval{10};
// Gives up the rest of the time slice: returns at once unless the program asked the loop to
// wait for input in its next release.
void ReleaseTimeSlice();

// Tells the sysop what a long wait waits for (a caller to connect); an empty text takes the
// notice away.
void ShowWaitNotice(const std::string& text);

struct EventWaits {
  void (*Wait)(WaitClock::time_point deadline) = nullptr;
  void (*Release)() = nullptr;
  void (*Notice)(const std::string& text) = nullptr;
};
// The loop installs its waits here; an empty entry puts the brief pause back.
void SetEventWaits(EventWaits waits);

}  // namespace platform
