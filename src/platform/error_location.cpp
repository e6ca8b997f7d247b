/*
 * Turns a code address into an offset from its module's load base, if dladdr finds one.
 */
#include "platform/error_location.h"

#include <dlfcn.h>

#include <cstdint>

namespace platform {

ErrorLocation LocateError(const void* code_address) {
  Dl_info info{};
  std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(code_address);
  if (dladdr(code_address, &info) != 0 && info.dli_fbase != nullptr) {
    offset -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  // Offset 0x12345 becomes segment 0x0001 and offset 0x2345; bits above the lower 32 are lost.
  return ErrorLocation{static_cast<std::uint16_t>(offset >> 16),
                       static_cast<std::uint16_t>(offset & 0xFFFF)};
}

}  // namespace platform
