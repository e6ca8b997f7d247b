#include "platform/dos/error_location.h"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// A position-independent executable is loaded at a random base, and its own addresses are
// offsets from that base; a fixed-address executable's addresses are the loaded ones.
bool LoadedAtRandomBase(const void* file_base) {
  ElfW(Ehdr) header{};
  std::memcpy(&header, file_base, sizeof header);
  return std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_type == ET_DYN;
}

}  // namespace

ErrorLocation LocateError(const void* code_address) {
  Dl_info info{};
  std::uintptr_t address = reinterpret_cast<std::uintptr_t>(code_address);
  if (dladdr(code_address, &info) != 0 && info.dli_fbase != nullptr &&
      LoadedAtRandomBase(info.dli_fbase)) {
    address -= reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return ErrorLocation{static_cast<std::uint16_t>(address >> 16),
                       static_cast<std::uint16_t>(address & 0xFFFF)};
}

}  // namespace platform
