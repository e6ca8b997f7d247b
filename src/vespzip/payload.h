#pragma once
// The self-extracting archive's layout: the unpacking program, then the payload (a gzipped tar
// archive), then a trailer of 16 bytes: the payload's length as 8 bytes little-endian and the
// mark "VESPZIP" followed by byte 1.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vespzip {

inline constexpr std::size_t TrailerSize = 16;
inline constexpr std::string_view TrailerMark{"VESPZIP\x01", 8};

struct PayloadRange {
  std::uint64_t Offset = 0;
  std::uint64_t Length = 0;
};

// The trailer that follows a payload of `length` bytes.
std::array<char, TrailerSize> MakeTrailer(std::uint64_t length);

// Where the payload lies in the open file; none when the file ends in no valid trailer.
std::optional<PayloadRange> FindPayload(int fd);

}  // namespace vespzip
