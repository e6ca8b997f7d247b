#pragma once
// The glyphs of the PC text screen's character set (code page 437) as Unicode, control-range
// bytes included as the screen shows them (1 is the smiling face, 175 the right-pointing
// double angle).

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

char32_t Cp437Glyph(std::uint8_t byte);

// The byte whose glyph is the code point (the pictographs of the control range included);
// none when code page 437 has no such glyph. Code points below 128 are their own bytes.
std::optional<std::uint8_t> Cp437FromGlyph(char32_t code_point);

// Appends the byte's glyph in UTF-8.
void AppendGlyphUtf8(std::string& out, std::uint8_t byte);

}  // namespace platform
