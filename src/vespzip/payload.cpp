/*
 * Writes and reads the trailer at the end of the archive: MakeTrailer encodes a payload length,
 * and FindPayload decodes it from the file's last bytes and counts back to the payload's start.
 */
#include "vespzip/payload.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vespzip {

std::array<char, TrailerSize> MakeTrailer(std::uint64_t length) {
  std::array<char, TrailerSize> trailer{};
  for (std::size_t i = 0; i < 8; ++i) trailer[i] = static_cast<char>((length >> (8 * i)) & 0xFF);
  std::copy(TrailerMark.begin(), TrailerMark.end(), trailer.begin() + 8);
  return trailer;
}

std::optional<PayloadRange> FindPayload(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(TrailerSize))
    return std::nullopt;
  auto size = static_cast<std::uint64_t>(info.st_size);
  std::array<char, TrailerSize> trailer{};
  off_t at = static_cast<off_t>(size - TrailerSize);
  if (::pread(fd, trailer.data(), trailer.size(), at) != static_cast<ssize_t>(TrailerSize))
    return std::nullopt;
  if (std::string_view(trailer.data() + 8, 8) != TrailerMark) return std::nullopt;
  std::uint64_t length = 0;
  for (std::size_t i = 0; i < 8; ++i)
    length |= static_cast<std::uint64_t>(static_cast<unsigned char>(trailer[i])) << (8 * i);
  // Subtracting cannot wrap here, as size is at least 16: in a 116-byte file, length 100 gives
  // offset 0 and 101 is rejected.
  if (length > size - TrailerSize) return std::nullopt;
  return PayloadRange{size - TrailerSize - length, length};
}

}  // namespace vespzip
