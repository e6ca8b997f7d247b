#pragma once
// What the sysop's terminal sends, turned into PC keys: characters as their code page 437
// bytes, function, cursor and editing keys as the scan codes a PC keyboard gives them (the
// escape sequences of xterm, VT220, rxvt and the Linux console are understood), Ctrl-C as the
// break key. Pure: the terminal keyboard feeds it whatever it has read.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

enum class TerminalKeyKind {
  Character,  // a key with a character code
  Extended,   // a key without one: BIOS reads 0, then this scan code
  Break,      // Ctrl-C
};

struct TerminalKey {
  TerminalKeyKind Kind = TerminalKeyKind::Character;
  std::uint8_t Code = 0;
  bool operator==(const TerminalKey&) const = default;
};

struct TerminalInput {
  std::vector<TerminalKey> Keys;
  std::size_t Consumed = 0;  // bytes used; the rest starts a sequence that is still arriving
};

// Translates the bytes. With more_may_follow, a trailing Esc, an unfinished escape sequence
// or an unfinished UTF-8 character is left unconsumed so that the caller can wait briefly for
// the rest; without it a lone Esc is the Esc key (27) and an unfinished sequence counts as the
// keys typed. Escape sequences of no known key are dropped whole.
TerminalInput TranslateTerminalInput(std::string_view bytes, bool more_may_follow);

}  // namespace platform
