#pragma once
// What the console's output, its input and the terminal detection all need of the caller's
// line: a byte the caller sent, and the end of the session when the carrier is gone.

#include <cstdint>
#include <optional>

namespace door {

// The byte waiting from the caller, if any.
std::optional<std::uint8_t> DoorRemoteKey();

// Tells the sysop, on the local screen only, that the carrier dropped, and ends the program
// with exit code 0.
[[noreturn]] void DoorCarrierLost();

}  // namespace door
