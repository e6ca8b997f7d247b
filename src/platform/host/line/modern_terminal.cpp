/*
 * Translates caller input and door output chunk by chunk, with separate state for each direction
 * kept between calls. Input gathers in a buffer where a partial character waits for more bytes.
 * Output goes through as it is while a counter follows the clear-screen sequence, so a chunk may
 * end anywhere in it.
 */
#include "platform/host/line/modern_terminal.h"

#include <string_view>

#include "platform/host/line/code_page_437.h"

namespace platform {
namespace {

constexpr std::uint8_t Delete = 127;
constexpr std::uint8_t Backspace = 8;
constexpr std::string_view ClearScreen = "\x1b[2J";
constexpr std::string_view CursorHome = "\x1b[H";

// C0 and C1 could begin only overlong forms, and bytes above F4 only values past U+10FFFF; these
// and stray continuation bytes go through singly.
bool IsUtf8Lead(std::uint8_t byte) {
  return byte >= 0xC2 && byte <= 0xF4;
}

}  // namespace

void ModernTerminal::TranslateInput(std::span<const std::uint8_t> bytes,
                                    std::vector<std::uint8_t>& out) {
  std::string& pending = unfinished_input_;
  pending.append(bytes.begin(), bytes.end());
  std::size_t at = 0;
  while (at < pending.size()) {
    auto byte = static_cast<std::uint8_t>(pending[at]);
    if (!IsUtf8Lead(byte)) {
      out.push_back(byte == Delete ? Backspace : byte);
      ++at;
      continue;
    }
    Utf8Character character = Cp437FromUtf8(std::string_view(pending).substr(at), true);
    if (character.Length == 0) break;  // the rest comes with the next read
    if (character.Byte) out.push_back(*character.Byte);
    at += character.Length;
  }
  pending.erase(0, at);
}

void ModernTerminal::TranslateOutput(std::span<const std::uint8_t> bytes,
                                     std::vector<std::uint8_t>& out) {
  for (std::uint8_t byte : bytes) {
    out.push_back(byte);
    if (byte == static_cast<std::uint8_t>(ClearScreen[clear_matched_])) {
      ++clear_matched_;
    } else {
      // The byte that breaks a match may start a new one: in ESC ESC [ 2 J the second ESC sets the
      // count back to 1, and the rest completes it.
      clear_matched_ = byte == static_cast<std::uint8_t>(ClearScreen[0]) ? 1 : 0;
    }
    if (clear_matched_ == ClearScreen.size()) {
      out.insert(out.end(), CursorHome.begin(), CursorHome.end());
      clear_matched_ = 0;
    }
  }
}

}  // namespace platform
