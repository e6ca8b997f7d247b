#pragma once
// Unpacking the payload into the current directory, safely: every entry is checked before
// anything is written, and only regular files with plain names (no directory part, no "." or
// "..", no absolute path) are accepted, so nothing can land outside the directory or through a
// link. Each file is written beside its name, synced and renamed over it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "vespzip/payload.h"

namespace vespzip {

// The daily file holds the players' records of the day: an existing one is kept.
inline constexpr std::string_view KeptWhenPresent = "VESPERAL.DAT";

struct UnpackResult {
  int FilesWritten = 0;
  int FilesKept = 0;
  std::string Error;  // empty when every entry was unpacked or kept
};

// Unpacks the gzipped tar archive at `range` of the open file; `say` gets one line of progress
// per file.
UnpackResult Unpack(int fd, PayloadRange range, const std::function<void(std::string_view)>& say);

// Whether an entry name is a plain file name of the current directory.
bool PlainName(std::string_view name);

}  // namespace vespzip
