#pragma once
// Giving up a time slice: blocks on every input source (the caller's channels and the local
// keyboard) for a short while, so that a waiting door uses next to no processor time.

namespace platform {

inline constexpr int IdleWaitMs = 10;

// Returns when input arrives or after the timeout.
void IdleWait(int timeout_ms = IdleWaitMs);

}  // namespace platform
