#pragma once
// What the run-time library's error codes mean, in the words of its error messages.

#include <cstdint>
#include <string_view>

namespace platform {

// The message of a DOS, file-layer, device or program error code; empty for a code without one.
std::string_view ErrorMessage(std::uint16_t code);

}  // namespace platform
