#pragma once
// The glyphs of the PC text screen's character set (code page 437) as Unicode, control-range
// bytes included as the screen shows them (1 is the smiling face, 175 the right-pointing
// double angle).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

char32_t Cp437Glyph(std::uint8_t byte);

// The byte whose glyph is the code point (the pictographs of the control range included);
// none when code page 437 has no such glyph. Code points below 128 are their own bytes.
std::optional<std::uint8_t> Cp437FromGlyph(char32_t code_point);

// A UTF-8 character at the start of some bytes, as code page 437.
struct Utf8Character {
  std::size_t Length = 0;            // bytes it takes; 0 while more bytes must come first
  std::optional<std::uint8_t> Byte;  // its code page 437 byte; none when there is no glyph
};
// The bytes start with a UTF-8 lead byte (C2 to F4). A lead byte that no proper continuation
// follows (or that ends the bytes when nothing more may follow) stands for itself.
Utf8Character Cp437FromUtf8(std::string_view bytes, bool more_may_follow);

// Appends the byte's glyph in UTF-8.
void AppendGlyphUtf8(std::string& out, std::uint8_t byte);

}  // namespace platform
