#pragma once
// What a caller on an xterm-class client (PuTTY, telnet from a Linux shell) needs that a BBS
// terminal does not, for the callers whose sysop chose it: the Delete key that such a client's
// Backspace sends erases like Backspace, UTF-8 typed by the caller becomes code page 437, and a
// clear screen also moves the cursor home (a BBS terminal homes it by itself).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform {

class ModernTerminal {
 public:
  // The caller's bytes as the door reads them, appended to `out`. A character without a code
  // page 437 glyph is dropped; one cut between two reads is finished by the next.
  void TranslateInput(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);
  // The door's bytes as the caller gets them, appended to `out`.
  void TranslateOutput(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>& out);

 private:
  std::string unfinished_input_;   // the start of a UTF-8 character
  std::size_t clear_matched_ = 0;  // bytes of a clear screen seen so far
};

}  // namespace platform
