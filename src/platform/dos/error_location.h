#pragma once
// Where a run-time error happened, as a segment and an offset of 16 bits each.

#include <cstdint>

namespace platform {

struct ErrorLocation {
  std::uint16_t Segment = 0;
  std::uint16_t Offset = 0;
};

// The code address as the executable's own address for it (what addr2line resolves), split
// into its high and low 16 bits: `addr2line -f -C -i -e vesperal 0x<Segment><Offset>`.
ErrorLocation LocateError(const void* code_address);

}  // namespace platform
