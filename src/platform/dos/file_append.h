#pragma once
// Appending an entry to a text file that other programs append to as well (the host game's news):
// the entry goes in one write, and a write that fails part way is cut back off, so the file
// never holds half an entry for the next one to be glued to.

#include <cstdint>
#include <string_view>

namespace platform {

// Appends `text` to the existing file `dos_name`: 0, 2 or 3 for a missing file or directory, 5
// for a directory or a refusal, 101 when the disk is full or the write fails (the file then
// ends where it ended before).
std::uint16_t TryAppendWhole(std::string_view dos_name, std::string_view text);

}  // namespace platform
