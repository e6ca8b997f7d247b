#pragma once
// Giving up a time slice: blocks on every input source (the caller's channels and the local
// keyboard) for a short while, so that a waiting door uses next to no processor time.

#include <cstdint>

namespace platform {

inline constexpr int IdleWaitMs = 10;

// Returns when input arrives or after the timeout.
void IdleWait(int timeout_ms = IdleWaitMs);

// How many idle waits have ended so far: input may have arrived since a count was taken.
std::uint64_t IdleWaitsEnded();

}  // namespace platform
