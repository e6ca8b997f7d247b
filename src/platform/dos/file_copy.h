#pragma once
// Copying a file as DOS's COPY does, without a command interpreter: the copy takes the source's
// bytes and permission bits and replaces a file of the target's name in one step.

#include <cstdint>
#include <string_view>

namespace platform {

// Copies the file `source_dos_name` to `target_dos_name` (both DOS names, matched without regard
// to case; a target that exists keeps its spelling). The copy is written beside the target,
// synced and renamed over it, so that the target is never found half written. Returns 0 or the
// DOS error: 2 or 3 for a missing source, 5 for a source that is no file or a refusal, 101 for
// a failed write.
std::uint16_t TryCopyFile(std::string_view source_dos_name, std::string_view target_dos_name);

}  // namespace platform
